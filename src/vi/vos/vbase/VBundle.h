// CVBundle: the typed key-value record every passport result travels in, filled from JSON.
#pragma once

#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VMap.h"
#include "vi/vos/vbase/VString.h"

struct cJSON;

namespace _tolvan_vi {

class CVBundle;

// Value types: 1 int, 2 double, 3 string, 4 bundle, 5 double array, 6 string array, 7 bundle array.
class CVBundleValue {
 public:
  CVBundleValue() = default;
  CVBundleValue(const CVBundleValue&) = delete;
  CVBundleValue& operator=(const CVBundleValue&) = delete;
  virtual ~CVBundleValue();

  // A value of type 0 holding a copy of the payload; the caller sets the type. Null when out of
  // memory.
  template <class T>
  static CVBundleValue* CreatValueTempl(const T& payload);
  CVBundleValue* Clone() const;
  // Null for JSON null, empty or mixed arrays and other kinds without a value.
  static CVBundleValue* CreateFromJson(const cJSON* node);

  int m_nType = 0;
  void* m_pData = nullptr;  // a counted block of one payload
};

class CVBundle {
 public:
  CVBundle() = default;
  CVBundle(const CVBundle& other) { *this = other; }
  CVBundle& operator=(const CVBundle& other);
  virtual ~CVBundle() { Clear(); }

  int InitWithString(const CVString& text);
  int GetType(const CVString& key) const;
  int GetInt(const CVString& key) const;
  CVString* GetString(const CVString& key) const;
  CVArray<CVString, CVString&>* GetStringArray(const CVString& key) const;
  void Clear();
  int GetCount() const { return m_map.GetCount(); }

  // Fills the bundle from a JSON object's members (document order; later names replace).
  void FillFromJson(const cJSON* object);

 private:
  CVBundleValue* Value(const CVString& key) const;
  void Put(const CVString& key, CVBundleValue* value);
  CVMapStringToPtr m_map{10};
};

template <class T>
CVBundleValue* CVBundleValue::CreatValueTempl(const T& payload) {
  auto* v = new (std::nothrow) CVBundleValue;
  if (!v) return nullptr;
  v->m_pData = VNewCopy<T>(payload, __FILE__, __LINE__);
  if (!v->m_pData) {
    delete v;
    return nullptr;
  }
  return v;
}

}  // namespace _tolvan_vi
