/*
 * Fills a CVBundle from JSON text through cJSON and reads typed values back. The bundle's map owns
 * one CVBundleValue per key, and the value's type number picks its payload: 1 int (JSON booleans
 * too), 2 double, 3 string, 4 nested bundle, and 5, 6, 7 arrays of doubles, strings and bundles.
 * Put replaces a key and deletes the old value, assignment clones every value, and Clear deletes
 * them all. Pointers from the getters therefore last only until the key is replaced or the bundle
 * is cleared.
 */
#include "vi/vos/vbase/VBundle.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "vi/vos/vbase/VCMMap.h"

namespace _tolvan_vi {

namespace {

using DoubleArray = CVArray<double, double&>;
using StringArray = CVArray<CVString, CVString&>;
using BundleArray = CVArray<CVBundle, CVBundle&>;

// JSON text is UTF-8: names and strings are read as UTF-8 so that every character survives.
CVString FromUtf8(const char* s) {
  if (!s || !*s) return CVString();
  int bytes = static_cast<int>(std::strlen(s));
  // Sized at one 16-bit unit per input byte plus the terminator.
  auto* work = static_cast<char16_t*>(V_ALLOC(static_cast<std::size_t>(bytes + 1) * 2));
  if (!work) return CVString();
  int n = MultiByteToUnicode(kVCodePageUtf8, s, bytes, work);
  work[n] = 0;
  CVString r(work);
  VMemFree(work);
  return r;
}

template <class T>
CVBundleValue* Make(const T& payload, int type) {
  // A failed creation yields null, which every caller here treats as nothing to store.
  CVBundleValue* v = CVBundleValue::CreatValueTempl(payload);
  if (v) v->m_nType = type;
  return v;
}

}  // namespace

CVBundleValue::~CVBundleValue() {
  switch (m_nType) {
    case 1: VDelete(static_cast<int*>(m_pData)); break;
    case 2: VDelete(static_cast<double*>(m_pData)); break;
    case 3: VDelete(static_cast<CVString*>(m_pData)); break;
    case 4: VDelete(static_cast<CVBundle*>(m_pData)); break;
    case 5: VDelete(static_cast<DoubleArray*>(m_pData)); break;
    case 6: VDelete(static_cast<StringArray*>(m_pData)); break;
    case 7: VDelete(static_cast<BundleArray*>(m_pData)); break;
    default:
      // Type 0: the payload's type is not known here; only CreatValueTempl makes such values and
      // its callers set the type at once.
      if (m_pData) VMemFree(static_cast<char*>(m_pData) - vmem_detail::kCountHeader);
      break;
  }
}

CVBundleValue* CVBundleValue::Clone() const {
  switch (m_nType) {
    case 1: return Make(*static_cast<int*>(m_pData), 1);
    case 2: return Make(*static_cast<double*>(m_pData), 2);
    case 3: return Make(*static_cast<CVString*>(m_pData), 3);
    case 4: return Make(*static_cast<CVBundle*>(m_pData), 4);
    case 5: return Make(*static_cast<DoubleArray*>(m_pData), 5);
    case 6: return Make(*static_cast<StringArray*>(m_pData), 6);
    case 7: return Make(*static_cast<BundleArray*>(m_pData), 7);
    default: return nullptr;
  }
}

CVBundleValue* CVBundleValue::CreateFromJson(const cJSON* node) {
  if (!node) return nullptr;
  // JSON false and true become the ints 0 and 1.
  if (cJSON_IsFalse(node)) return Make(0, 1);
  if (cJSON_IsTrue(node)) return Make(1, 1);
  if (cJSON_IsNumber(node)) return Make(node->valuedouble, 2);
  if (cJSON_IsString(node)) return Make(FromUtf8(node->valuestring), 3);
  if (cJSON_IsObject(node)) {
    CVBundle b;
    b.FillFromJson(node);
    return Make(b, 4);
  }
  if (!cJSON_IsArray(node)) return nullptr;
  const cJSON* first = node->child;
  if (!first) return nullptr;
  // Mixed element types, empty arrays, and arrays of booleans, nulls or arrays all give null, so
  // FillFromJson skips that member.
  for (const cJSON* e = first; e; e = e->next)
    if ((e->type & 0xFF) != (first->type & 0xFF)) return nullptr;
  if (cJSON_IsNumber(first)) {
    DoubleArray a;
    int i = 0;
    for (const cJSON* e = first; e; e = e->next) {
      double d = e->valuedouble;
      // SetAtGrow at the running index appends one element for each JSON entry.
      a.SetAtGrow(i++, d);
    }
    return Make(a, 5);
  }
  if (cJSON_IsString(first)) {
    StringArray a;
    int i = 0;
    for (const cJSON* e = first; e; e = e->next) {
      CVString s = FromUtf8(e->valuestring);
      a.SetAtGrow(i++, s);
    }
    return Make(a, 6);
  }
  if (cJSON_IsObject(first)) {
    BundleArray a;
    int i = 0;
    for (const cJSON* e = first; e; e = e->next) {
      CVBundle b;
      b.FillFromJson(e);
      a.SetAtGrow(i++, b);
    }
    return Make(a, 7);
  }
  return nullptr;
}

CVBundle& CVBundle::operator=(const CVBundle& other) {
  if (this == &other) return *this;
  // The old values are deleted before copying; a value whose Clone returns null, such as one of
  // type 0, is left out of the copy.
  Clear();
  CVString key;
  void* value = nullptr;
  for (VPOSITION pos = other.m_map.GetStartPosition(); pos;) {
    other.m_map.GetNextAssoc(pos, key, value);
    if (CVBundleValue* copy = static_cast<CVBundleValue*>(value)->Clone()) Put(key, copy);
  }
  return *this;
}

void CVBundle::Put(const CVString& key, CVBundleValue* value) {
  // A key with no buffer is stored under the empty string, the same way Value looks it up.
  const char16_t* k = key.GetBuffer(0) ? key.GetBuffer(0) : u"";
  void* old = nullptr;
  if (m_map.Lookup(k, old)) delete static_cast<CVBundleValue*>(old);
  void** slot = m_map.FindOrInsert(k);
  // From here on Put owns value: if no slot can be had, it is deleted rather than left behind.
  if (!slot) {
    delete value;
    return;
  }
  *slot = value;
}

void CVBundle::FillFromJson(const cJSON* object) {
  for (const cJSON* m = object ? object->child : nullptr; m; m = m->next) {
    CVBundleValue* v = CVBundleValue::CreateFromJson(m);
    // A duplicate member name replaces the earlier value through Put; members that cannot be
    // converted are skipped.
    if (v) Put(FromUtf8(m->string), v);
  }
}

int CVBundle::InitWithString(const CVString& text) {
  // The first call only measures. A result of zero or less means nothing was converted, which
  // counts as success only for empty text.
  int size = ToUtf8Buffer(text, nullptr, 0);
  if (size <= 0) return text.IsEmpty() ? 1 : 0;
  auto* utf8 = static_cast<char*>(V_ALLOC(static_cast<std::size_t>(size)));
  if (!utf8) return 0;
  ToUtf8Buffer(text, utf8, size);
  // Text that does not parse, or whose root is not an object, still returns 1 and leaves the
  // bundle as it was. Parsed members are added without clearing existing keys.
  if (cJSON* root = cJSON_Parse(utf8)) {
    if (cJSON_IsObject(root)) FillFromJson(root);
    cJSON_Delete(root);
  }
  VMemFree(utf8);
  return 1;
}

CVBundleValue* CVBundle::Value(const CVString& key) const {
  void* v = nullptr;
  if (!m_map.Lookup(key.GetBuffer(0) ? key.GetBuffer(0) : u"", v)) return nullptr;
  return static_cast<CVBundleValue*>(v);
}

int CVBundle::GetType(const CVString& key) const {
  CVBundleValue* v = Value(key);
  return v ? v->m_nType : 0;
}

int CVBundle::GetInt(const CVString& key) const {
  CVBundleValue* v = Value(key);
  if (!v) return 0;
  if (v->m_nType == 1) return *static_cast<int*>(v->m_pData);
  if (v->m_nType == 2) {
    double d = *static_cast<double*>(v->m_pData);
    // Truncated toward zero; values beyond int clamp instead of overflowing.
    if (std::isnan(d)) return 0;
    // Trace: 3e9 gives INT_MAX, while -7.9 reaches the cast and gives -7.
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return static_cast<int>(d);
  }
  // Strings, bundles and arrays read as 0.
  return 0;
}

CVString* CVBundle::GetString(const CVString& key) const {
  CVBundleValue* v = Value(key);
  // Null for a missing key or for any type but 3; nothing is converted.
  return v && v->m_nType == 3 ? static_cast<CVString*>(v->m_pData) : nullptr;
}

CVArray<CVString, CVString&>* CVBundle::GetStringArray(const CVString& key) const {
  CVBundleValue* v = Value(key);
  return v && v->m_nType == 6 ? static_cast<StringArray*>(v->m_pData) : nullptr;
}

void CVBundle::Clear() {
  CVString key;
  void* value = nullptr;
  for (VPOSITION pos = m_map.GetStartPosition(); pos;) {
    m_map.GetNextAssoc(pos, key, value);
    // Each value is deleted before RemoveAll drops the entries, since the map holds only raw
    // pointers.
    delete static_cast<CVBundleValue*>(value);
  }
  m_map.RemoveAll();
}

}  // namespace _tolvan_vi
