// Archives: values and archivable records kept in files that survive crashes and damage.
//
// An Archivable record encodes itself into a keyed dictionary; a factory registered under its
// class name rebuilds it from one. Records nested anywhere in the value (inside arrays,
// dictionaries or other records' keys) are encoded and rebuilt too.
//
// write() replaces the file atomically (temporary file, then rename), so a reader sees the old
// archive or the new one. read() gives nothing (std::nullopt) for a file that is missing,
// truncated, corrupted, of another version or not an archive at all; it never deletes or alters
// the file, which stays until a good write replaces it.
//
// Every kind of Value round-trips exactly (big integers, reals, bytes, dates, insertion order),
// except objects that are not Archivable, which are written as null.
//
// Any thread. registerClass() is safe to call concurrently with reads, but registrations are
// normally made once at start-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"

namespace pf {

class Archivable : public Object {
 public:
  // The name the factory is registered under.
  virtual std::string archiveClassName() const = 0;
  // Adds this record's fields to `keyed`, a dictionary.
  virtual void encode(Value& keyed) const = 0;
};

}  // namespace pf

namespace pf::archive {

constexpr int kVersion = 1;

// Rebuilds a record from its keyed dictionary (nested records already rebuilt). Returning null
// makes that record read as null.
using Factory = std::function<std::shared_ptr<Archivable>(const Value& keyed)>;

void registerClass(const std::string& name, Factory factory);

Result<bool> write(const std::string& path, const Value& root);
Result<bool> writeObject(const std::string& path, const Archivable& object);
std::optional<Value> read(const std::string& path);
std::shared_ptr<Archivable> readObject(const std::string& path);
template <class T>
std::shared_ptr<T> readObjectAs(const std::string& path) {
  return std::dynamic_pointer_cast<T>(readObject(path));
}

// The file's bytes, for tests and fuzzing: encode() never fails for values without cycles;
// decode() gives nothing for anything but a whole, intact archive of this version.
std::string encode(const Value& root);
std::optional<Value> decode(std::string_view bytes);

// The bytes of an archive whose root is the list of `listBytes` followed by the elements of the
// list of `moreBytes`, without decoding either: a stored list grows by what is added alone.
// Nothing unless both are intact archives whose roots are lists.
std::optional<std::string> appendList(std::string_view listBytes, std::string_view moreBytes);

}  // namespace pf::archive
