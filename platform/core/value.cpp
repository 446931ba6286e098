#include "platform/core/value.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>

#include "platform/core/json.h"
#include "platform/core/tree_arena.h"

namespace pf {

static_assert(sizeof(Value) == 40, "a Value is one kind, one tag and a 32-byte slot");

struct Value::Shared {
  std::atomic<std::size_t> refs{1};
};

struct Value::BytesData : Value::Shared {
  explicit BytesData(pf::Bytes b) : bytes(std::move(b)) {}
  pf::Bytes bytes;
};

struct Value::ObjectData : Value::Shared {
  explicit ObjectData(std::shared_ptr<pf::Object> o) : object(std::move(o)) {}
  std::shared_ptr<pf::Object> object;
};

// The shared blocks of a parsed tree (see tree_arena.h): a chain of chunks taken from the heap
// in a few big steps, and a count of the containers still alive in them.
struct TreeArena::Block {
  struct Chunk {
    Chunk* next;
    std::size_t size;
  };
  // Containers made but not yet let go. While the tree is built it is 0 minus the containers
  // already let go (unsigned, wrapping); the builder adds what it made when it finishes.
  std::atomic<std::size_t> live{0};
  std::size_t made = 0;
  Chunk* chunks = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t chunkSize;

  static constexpr std::size_t kAlign = 8;
  static constexpr std::size_t kHeader = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
  static constexpr std::size_t kFullChunk = std::size_t{64} << 10;

  explicit Block(std::size_t firstChunk) : chunkSize(firstChunk) {}
  ~Block() { giveBack(chunks); }

  void* take(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end - next) < bytes) grow(bytes);
    void* p = next;
    next += bytes;
    return p;
  }

  void grow(std::size_t bytes) {
    const std::size_t size = std::max(chunkSize, bytes + kHeader);
    Chunk* c = size == kFullChunk ? reuse() : nullptr;
    if (!c) {
      c = static_cast<Chunk*>(std::malloc(size));
      if (!c) throw std::bad_alloc();
      c->size = size;
    }
    c->next = chunks;
    chunks = c;
    next = reinterpret_cast<char*>(c) + kHeader;
    end = reinterpret_cast<char*>(c) + size;
    chunkSize = kFullChunk;
  }

  // Let go of `n` containers; the last one frees the blocks.
  void drop(std::size_t n) {
    if (live.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
  }

  // Full chunks are kept for the next tree, up to a limit: handed back to the C library, the
  // memory of a big tree was returned to the system and every page faulted in again on the next
  // parse, which cost more than the parse.
  struct Spare {
    std::mutex mutex;
    Chunk* chunks = nullptr;
    std::size_t count = 0;
  };
  static constexpr std::size_t kMaxSpare = 512;  // 32 MiB
  static Spare& spare() {
    static Spare* s = new Spare;  // never destroyed: trees may be let go during exit
    return *s;
  }
  static Chunk* reuse() {
    Spare& s = spare();
    std::lock_guard lock(s.mutex);
    Chunk* c = s.chunks;
    if (c) {
      s.chunks = c->next;
      --s.count;
    }
    return c;
  }
  static void giveBack(Chunk* list) {
    Chunk* freeList = nullptr;
    {
      Spare& s = spare();
      std::lock_guard lock(s.mutex);
      while (list) {
        Chunk* c = list;
        list = c->next;
        if (c->size == kFullChunk && s.count < kMaxSpare) {
          c->next = s.chunks;
          s.chunks = c;
          ++s.count;
        } else {
          c->next = freeList;
          freeList = c;
        }
      }
    }
    while (freeList) {
      Chunk* c = freeList;
      freeList = c->next;
      std::free(c);
    }
  }
};

static_assert(alignof(Value) <= TreeArena::Block::kAlign);
static_assert(alignof(std::pair<std::string, Value>) <= TreeArena::Block::kAlign);

namespace {

// A tree is torn down one container after another, all from the same arena: the count is
// dropped once at the end instead of one atomic step per container.
thread_local TreeArena::Block* tearing = nullptr;
thread_local std::size_t tornDown = 0;

template <class Node>
void destroyInArena(Node* node) {
  TreeArena::Block* block = node->arena;
  if (tearing == block) {
    std::destroy_at(node);
    ++tornDown;
    return;
  }
  TreeArena::Block* outerBlock = tearing;
  const std::size_t outerCount = tornDown;
  tearing = block;
  tornDown = 0;
  std::destroy_at(node);
  const std::size_t n = tornDown + 1;
  tearing = outerBlock;
  tornDown = outerCount;
  block->drop(n);
}

// The first change to a container made in an arena moves its elements to a heap vector of its
// own; the arena's slots are ended in place and freed with their block.
template <class T>
std::vector<T>& ownElements(std::vector<T>& heap, T*& fixed, std::size_t& fixedCount) {
  if (fixed) {
    heap.reserve(fixedCount + 1);
    for (std::size_t i = 0; i < fixedCount; ++i) heap.push_back(std::move(fixed[i]));
    std::destroy_n(fixed, fixedCount);
    fixed = nullptr;
    fixedCount = 0;
  }
  return heap;
}

}  // namespace

// The elements of an array made by a TreeArena lie in its blocks (`fixed`) until the first
// change moves them into `heap`; other arrays use `heap` only.
struct ArrayData : Value::Shared {
  std::vector<Value> heap;
  Value* fixed = nullptr;
  std::size_t fixedCount = 0;
  TreeArena::Block* arena = nullptr;  // this record lies in that arena

  ~ArrayData();
  std::span<const Value> items() const {
    return fixed ? std::span<const Value>(fixed, fixedCount) : std::span<const Value>(heap);
  }
  std::span<Value> all() { return fixed ? std::span<Value>(fixed, fixedCount) : std::span<Value>(heap); }
  std::vector<Value>& own() {
    return ownElements(heap, fixed, fixedCount);
  }
};

namespace {

// A quick hash of a key: dictionary keys are short, and the index keeps a part of each hash to
// skip most key comparisons.
inline std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint64_t load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline std::uint64_t mix(std::uint64_t h) {
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}
std::uint64_t keyHash(std::string_view k) {
  const char* p = k.data();
  std::size_t n = k.size();
  std::uint64_t h = 0x2545F4914F6CDD1Dull ^ n;
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) h = mix(h ^ load64(p));
    return mix(mix(h ^ load64(p + n - 8)));  // the last eight bytes, overlapping
  }
  if (n >= 4) return mix(mix(h ^ (load32(p) << 32 | load32(p + n - 4))));
  if (n > 0) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    h ^= byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
  }
  return mix(mix(h));
}

}  // namespace

// Entries in insertion order; look-ups scan small dictionaries and use a hash index once a
// dictionary grows, so a reply with thousands of keys is not quadratic.
//
// The index is made on the first look-up that needs it. Readers on several threads may race to
// make it: each builds its own and publishes it with one atomic exchange; a loser frees its own.
// Writers hold the only reference the rules allow, so they change it freely.
struct DictData : Value::Shared {
  using Entry = std::pair<std::string, Value>;
  using Entries = std::span<const Entry>;

  // Open addressing with linear probing, at most half full. A slot holds the entry's position
  // plus one (0: empty) and the high half of the key's hash.
  struct Index {
    std::size_t mask;
    std::size_t used;
    std::unique_ptr<std::uint64_t[]> slots;
  };
  static constexpr std::size_t kIndexFrom = 12;

  // As for arrays: the entries of a dictionary made by a TreeArena lie in its blocks until the
  // first change.
  std::vector<Entry> heap;
  Entry* fixed = nullptr;
  std::size_t fixedCount = 0;
  TreeArena::Block* arena = nullptr;
  std::atomic<Index*> index{nullptr};

  Entries entries() const { return fixed ? Entries(fixed, fixedCount) : Entries(heap); }
  std::span<Entry> all() { return fixed ? std::span<Entry>(fixed, fixedCount) : std::span<Entry>(heap); }
  // Positions stay as they were, so the index stays right.
  std::vector<Entry>& own() {
    return ownElements(heap, fixed, fixedCount);
  }

  DictData() = default;
  ~DictData();

  // An empty index with room for `n` keys.
  static Index* emptyIndex(std::size_t n) {
    std::size_t capacity = 32;
    while (capacity < n * 2 + 2) capacity *= 2;
    return new Index{capacity - 1, 0, std::make_unique<std::uint64_t[]>(capacity)};
  }

  static Index* makeIndex(Entries entries) {
    Index* ix = emptyIndex(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) add(*ix, keyHash(entries[i].first), i);
    return ix;
  }

  // The index of entries read in one go (a JSON object): nothing when two keys are equal.
  static Index* indexIfUnique(Entries entries) {
    Index* ix = emptyIndex(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint64_t hash = keyHash(entries[i].first);
      const std::uint64_t tag = hash & 0xFFFFFFFF00000000ull;
      std::size_t slot = hash & ix->mask;
      for (; ix->slots[slot]; slot = (slot + 1) & ix->mask) {
        const std::uint64_t s = ix->slots[slot];
        if ((s & 0xFFFFFFFF00000000ull) == tag &&
            entries[static_cast<std::size_t>(s & 0xFFFFFFFFull) - 1].first == entries[i].first) {
          delete ix;
          return nullptr;
        }
      }
      ix->slots[slot] = tag | (i + 1);
      ++ix->used;
    }
    return ix;
  }

  static void add(Index& ix, std::uint64_t hash, std::size_t at) {
    std::size_t slot = hash & ix.mask;
    while (ix.slots[slot]) slot = (slot + 1) & ix.mask;
    ix.slots[slot] = (hash & 0xFFFFFFFF00000000ull) | (at + 1);
    ++ix.used;
  }

  void dropIndex() { delete index.exchange(nullptr, std::memory_order_acq_rel); }

  const Index* readyIndex() {
    Index* ix = index.load(std::memory_order_acquire);
    if (ix) return ix;
    Index* mine = makeIndex(entries());
    if (index.compare_exchange_strong(ix, mine, std::memory_order_acq_rel, std::memory_order_acquire)) return mine;
    delete mine;
    return ix;
  }

  // Where a key was last found, by the address of the key asked for. Records of one list share
  // their keys' order, and readers ask with the same literal keys record after record, so the
  // same position nearly always holds the key again. Only a guess: the key there is compared.
  struct Hint {
    const char* key;
    std::size_t at;
  };
  // Two ways a set, so that two keys meeting on one set do not keep pushing each other out.
  static Hint* hintsFor(std::string_view key) {
    thread_local Hint hints[256] = {};
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.data()));
    return hints + ((((address + key.size()) * 0x9E3779B97F4A7C15ull) >> 57) << 1);
  }

  std::ptrdiff_t find(std::string_view key) {
    const Entries entries = this->entries();
    Hint* set = hintsFor(key);
    for (int way = 0; way < 2; ++way) {
      const Hint& hint = set[way];
      if (hint.key == key.data() && hint.at < entries.size() && entries[hint.at].first == key)
        return static_cast<std::ptrdiff_t>(hint.at);
    }
    const std::ptrdiff_t at = findWithout(entries, key);
    if (at >= 0) {
      if (set[0].key != key.data()) set[1] = set[0];
      set[0] = Hint{key.data(), static_cast<std::size_t>(at)};
    }
    return at;
  }

  std::ptrdiff_t findWithout(Entries entries, std::string_view key) {
    if (entries.size() < kIndexFrom) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == key) return static_cast<std::ptrdiff_t>(i);
      return -1;
    }
    const Index* ix = readyIndex();
    const std::uint64_t hash = keyHash(key);
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ull;
    for (std::size_t slot = hash & ix->mask;; slot = (slot + 1) & ix->mask) {
      const std::uint64_t s = ix->slots[slot];
      if (!s) return -1;
      if ((s & 0xFFFFFFFF00000000ull) != tag) continue;
      const std::size_t at = static_cast<std::size_t>(s & 0xFFFFFFFFull) - 1;
      if (entries[at].first == key) return static_cast<std::ptrdiff_t>(at);
    }
  }

  void set(std::string_view key, Value&& v) {
    std::ptrdiff_t at = find(key);
    std::vector<Entry>& entries = own();
    if (at >= 0) {
      entries[static_cast<std::size_t>(at)].second = std::move(v);
      return;
    }
    entries.emplace_back(std::string(key), std::move(v));
    Index* ix = index.load(std::memory_order_relaxed);
    if (!ix) return;
    if ((ix->used + 1) * 2 > ix->mask + 1) {
      dropIndex();  // remade at the next look-up, twice the size
    } else {
      add(*ix, keyHash(entries.back().first), entries.size() - 1);
    }
  }

  void remove(std::string_view key) {
    std::ptrdiff_t at = find(key);
    if (at < 0) return;
    std::vector<Entry>& entries = own();
    entries.erase(entries.begin() + at);
    dropIndex();
  }
};

// Private access for the helpers below (destruction, copy, equality) that walk trees with an
// explicit stack instead of recursion.
struct ValueInternals {
  static ArrayData* array(const Value& v) { return static_cast<ArrayData*>(v.p_); }
  static DictData* dict(const Value& v) { return static_cast<DictData*>(v.p_); }
  static bool hasDigits(const Value& v) { return v.kind_ == Value::Kind::Integer && v.holds_ == Value::Holds::String; }
  static bool soleOwner(const Value& v) {
    return v.holds_ == Value::Holds::Pointer && v.p_->refs.load(std::memory_order_acquire) == 1;
  }

  // Moves the children of containers that nobody else holds into `pending`, so that deep trees
  // are torn down one level at a time.
  static void drain(std::vector<Value>& pending) {
    while (!pending.empty()) {
      Value v = std::move(pending.back());
      pending.pop_back();
      if (!soleOwner(v)) continue;
      // Moved-from children are nulls, which their container frees at no cost.
      if (v.isArray()) {
        for (auto& item : array(v)->all()) pending.push_back(std::move(item));
      } else if (v.isDict()) {
        DictData* d = dict(v);
        for (auto& e : d->all()) pending.push_back(std::move(e.second));
        d->dropIndex();
      }
    }
  }
};

namespace {

// Shallow trees (nearly all of them) are freed by the plain recursive destructors, which cost
// nothing extra; past this depth the rest is taken apart with an explicit stack.
constexpr int kRecursiveFreeDepth = 256;
thread_local int freeDepth = 0;

bool holdsContainer(const Value& v) {
  return (v.isArray() || v.isDict()) && !v.empty();
}

// Frees a container's children: `heap`, or the `fixed` ones that lie in an arena.
template <class T, class Get>
void freeChildren(std::vector<T>& heap, T* fixed, std::size_t fixedCount, Get get) {
  if (freeDepth >= kRecursiveFreeDepth) {
    std::span<T> range = fixed ? std::span<T>(fixed, fixedCount) : std::span<T>(heap);
    std::vector<Value> pending;
    for (auto& item : range)
      if (holdsContainer(get(item))) pending.push_back(std::move(get(item)));
    ValueInternals::drain(pending);
  }
  ++freeDepth;
  if (fixed) std::destroy_n(fixed, fixedCount);
  heap.clear();
  --freeDepth;
}

}  // namespace

ArrayData::~ArrayData() {
  freeChildren(heap, fixed, fixedCount, [](Value& v) -> Value& { return v; });
}

DictData::~DictData() {
  freeChildren(heap, fixed, fixedCount, [](std::pair<std::string, Value>& e) -> Value& { return e.second; });
  dropIndex();
}

// ---- sharing ----

void Value::retain() const noexcept { p_->refs.fetch_add(1, std::memory_order_relaxed); }

void Value::release() noexcept {
  // A sole owner needs no atomic decrement: nobody else can be copying it.
  if (p_->refs.load(std::memory_order_acquire) != 1 &&
      p_->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  switch (kind_) {
    case Kind::Array: {
      auto* a = static_cast<ArrayData*>(p_);
      if (a->arena) {
        destroyInArena(a);
      } else {
        delete a;
      }
      break;
    }
    case Kind::Dict: {
      auto* d = static_cast<DictData*>(p_);
      if (d->arena) {
        destroyInArena(d);
      } else {
        delete d;
      }
      break;
    }
    case Kind::Bytes: delete static_cast<BytesData*>(p_); break;
    case Kind::Object: delete static_cast<ObjectData*>(p_); break;
    default: break;
  }
}

namespace {

const std::string kEmptyText;
const Bytes kEmptyBytes;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The canonical text of an integer: no plus sign, no leading zeros, no "-0".
// Returns false when `t` is not an optional sign followed by digits only.
bool canonicalInteger(std::string_view t, std::string& out) {
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  for (char c : t)
    if (!isDigit(c)) return false;
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  out.clear();
  if (negative && t != "0") out.push_back('-');
  out.append(t);
  return true;
}

// True when `t` is already canonical integer text, as JSON writes integers.
bool isCanonicalInteger(std::string_view t) {
  std::size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
  if (t.size() == start) return false;
  if (t[start] == '0') return t.size() == 1;  // "0"; not "-0" nor leading zeros
  for (std::size_t i = start; i < t.size(); ++i)
    if (!isDigit(t[i])) return false;
  return true;
}

// Saturating conversion of canonical integer text; `exact` tells whether it fitted.
std::int64_t saturatingInt(std::string_view canonical, bool* exact = nullptr) {
  bool negative = !canonical.empty() && canonical[0] == '-';
  if (negative) canonical.remove_prefix(1);
  if (exact) *exact = false;
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(kMax) + 1;  // |kMin|
  for (char c : canonical) {
    if (magnitude > kLimit / 10) return negative ? kMin : kMax;  // a further digit passes |kMin|
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kLimit) return negative ? kMin : kMax;
  }
  if (negative) {
    if (exact) *exact = true;
    return magnitude == kLimit ? kMin : -static_cast<std::int64_t>(magnitude);
  }
  if (exact) *exact = magnitude < kLimit;
  return magnitude >= kLimit ? kMax : static_cast<std::int64_t>(magnitude);
}

// The leading number of a text, as the phone's lenient text-to-number reads did.
double leadingReal(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  if (end == p) return 0;
  return d;
}

std::int64_t leadingInt(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string canonical;
  if (!canonicalInteger(std::string_view(s).substr(start, i - start), canonical)) return 0;
  return saturatingInt(canonical);
}

std::int64_t saturatingFromReal(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return kMax;
  if (d < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(d);
}

// A cheap fingerprint of a key for spotting duplicates: its length and three of its bytes.
std::uint64_t keyPrint(const std::string& k) {
  std::size_t n = k.size();
  if (n == 0) return 0;
  auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(k[i])); };
  return n | byte(0) << 32 | byte(n / 2) << 40 | byte(n - 1) << 48;
}

// For dictionaries of up to kPairwise keys.
constexpr std::size_t kPairwise = 32;
bool hasDuplicateKeys(std::span<const std::pair<std::string, Value>> entries) {
  const std::size_t n = entries.size();
  std::uint64_t prints[kPairwise];
  // A key whose print falls on a bit no earlier key set cannot repeat one: only the others are
  // compared pair by pair.
  std::uint64_t seen[2] = {0, 0};
  for (std::size_t i = 0; i < n && i < kPairwise; ++i) {
    prints[i] = keyPrint(entries[i].first);
    const unsigned bit = static_cast<unsigned>((prints[i] * 0x9E3779B97F4A7C15ull) >> 57);
    std::uint64_t& word = seen[bit >> 6];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    if (!(word & mask)) {
      word |= mask;
      continue;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (prints[j] == prints[i] && entries[j].first == entries[i].first) return true;
  }
  return false;
}

}  // namespace

// ---- construction ----

Value::Value(std::nullptr_t) {}
Value::Value(bool b) : kind_(Kind::Bool), i_(b ? 1 : 0) {}
Value::Value(int i) : kind_(Kind::Integer), i_(i) {}
Value::Value(long i) : kind_(Kind::Integer), i_(i) {}
Value::Value(long long i) : kind_(Kind::Integer), i_(i) {}
Value::Value(unsigned i) : kind_(Kind::Integer), i_(i) {}
Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
Value::Value(unsigned long long i) : kind_(Kind::Integer) {
  if (i <= static_cast<unsigned long long>(kMax)) {
    i_ = static_cast<std::int64_t>(i);
  } else {
    holds_ = Holds::String;
    ::new (static_cast<void*>(&s_)) std::string(std::to_string(i));
  }
}
Value::Value(double d) : kind_(Kind::Real), d_(d) {}
Value::Value(const char* s) {
  if (s) {
    ::new (static_cast<void*>(&s_)) std::string(s);
    kind_ = Kind::Text;
    holds_ = Holds::String;
  }
}
Value::Value(std::string s) : kind_(Kind::Text), holds_(Holds::String), s_(std::move(s)) {}
Value::Value(std::string_view s) : kind_(Kind::Text), holds_(Holds::String), s_(s) {}
Value::Value(pf::Bytes b) : kind_(Kind::Bytes), holds_(Holds::Pointer), p_(new BytesData(std::move(b))) {}
Value::Value(std::shared_ptr<pf::Object> o) {
  if (o) {
    p_ = new ObjectData(std::move(o));
    kind_ = Kind::Object;
    holds_ = Holds::Pointer;
  }
}

Value Value::array() {
  Value v;
  v.p_ = new ArrayData;
  v.kind_ = Kind::Array;
  v.holds_ = Holds::Pointer;
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v = array();
  ValueInternals::array(v)->heap = std::move(items);
  return v;
}

Value Value::dict() {
  Value v;
  v.p_ = new DictData;
  v.kind_ = Kind::Dict;
  v.holds_ = Holds::Pointer;
  return v;
}

Value Value::dict(std::vector<std::pair<std::string, Value>> entries) {
  Value v = dict();
  DictData* d = ValueInternals::dict(v);
  // A wide dictionary gets its index now: building it finds duplicates too. Narrower ones are
  // checked pair by pair (no allocation) and indexed on the first look-up that needs it.
  if (entries.size() > kPairwise) {
    if (DictData::Index* ix = DictData::indexIfUnique(entries)) {
      d->heap = std::move(entries);
      d->index.store(ix, std::memory_order_release);
      return v;
    }
  } else if (!hasDuplicateKeys(entries)) {
    d->heap = std::move(entries);
    return v;
  }
  // A later duplicate replaces the earlier value and keeps its position.
  d->heap.reserve(entries.size());
  for (auto& e : entries) d->set(e.first, std::move(e.second));
  return v;
}

// ---- trees made in an arena ----

TreeArena::TreeArena(std::size_t sizeHint)
    : block_(new Block(std::clamp<std::size_t>(sizeHint * 2, 1024, Block::kFullChunk))) {}

void TreeArena::releaseSpareMemory() {
  Block::Chunk* list = nullptr;
  {
    Block::Spare& s = Block::spare();
    std::lock_guard lock(s.mutex);
    list = s.chunks;
    s.chunks = nullptr;
    s.count = 0;
  }
  while (list) {
    Block::Chunk* c = list;
    list = c->next;
    std::free(c);
  }
}

TreeArena::~TreeArena() {
  const std::size_t made = block_->made;
  if (block_->live.fetch_add(made, std::memory_order_acq_rel) + made == 0) delete block_;
}

Value TreeArena::array(Value* items, std::size_t count) {
  auto* a = ::new (block_->take(sizeof(ArrayData))) ArrayData;
  a->arena = block_;
  ++block_->made;
  if (count) {
    a->fixed = static_cast<Value*>(block_->take(count * sizeof(Value)));
    std::uninitialized_move_n(items, count, a->fixed);
    a->fixedCount = count;
  }
  Value v;
  v.p_ = a;
  v.kind_ = Value::Kind::Array;
  v.holds_ = Value::Holds::Pointer;
  return v;
}

Value TreeArena::dict(std::string* keys, Value* values, std::size_t count) {
  using Entry = DictData::Entry;
  auto* d = ::new (block_->take(sizeof(DictData))) DictData;
  d->arena = block_;
  ++block_->made;
  Value v;
  v.p_ = d;
  v.kind_ = Value::Kind::Dict;
  v.holds_ = Value::Holds::Pointer;
  if (!count) return v;
  auto* entries = static_cast<Entry*>(block_->take(count * sizeof(Entry)));
  for (std::size_t i = 0; i < count; ++i) ::new (entries + i) Entry(std::move(keys[i]), std::move(values[i]));
  const DictData::Entries all(entries, count);
  // As Value::dict: a wide dictionary gets its index now, which finds duplicates too.
  DictData::Index* ix = nullptr;
  if (count > kPairwise ? (ix = DictData::indexIfUnique(all)) != nullptr : !hasDuplicateKeys(all)) {
    d->fixed = entries;
    d->fixedCount = count;
    if (ix) d->index.store(ix, std::memory_order_release);
    return v;
  }
  d->heap.reserve(count);
  for (std::size_t i = 0; i < count; ++i) d->set(entries[i].first, std::move(entries[i].second));
  std::destroy_n(entries, count);
  return v;
}

Value Value::date(double secondsSince1970) {
  Value v;
  v.kind_ = Kind::Date;
  v.d_ = secondsSince1970;
  return v;
}

Value Value::number(std::string_view text) {
  Value v;
  if (isCanonicalInteger(text)) {
    ::new (static_cast<void*>(&v.s_)) std::string(text);
    v.kind_ = Kind::Integer;
    v.holds_ = Holds::String;
    return v;
  }
  std::string canonical;
  if (canonicalInteger(text, canonical)) {
    ::new (static_cast<void*>(&v.s_)) std::string(std::move(canonical));
    v.kind_ = Kind::Integer;
    v.holds_ = Holds::String;
    return v;
  }
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range) {
    d = std::strtod(std::string(text).c_str(), nullptr);  // ±HUGE_VAL or a tiny value
  } else if (ec != std::errc()) {
    d = leadingReal(std::string(text));
  }
  (void)end;
  v.kind_ = Kind::Real;
  v.d_ = d;
  return v;
}

// ---- reading ----

bool Value::asBool() const {
  switch (kind_) {
    case Kind::Bool: return i_ != 0;
    case Kind::Integer: return holds_ == Holds::String ? s_ != "0" : i_ != 0;
    case Kind::Real: return d_ != 0 && !std::isnan(d_);
    case Kind::Text: {
      // As the phone read text flags: "Y", "y", "T", "t" or a non-zero digit after optional
      // blanks, a sign and zeros.
      std::size_t i = 0;
      while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\n')) ++i;
      if (i < s_.size() && (s_[i] == 'Y' || s_[i] == 'y' || s_[i] == 'T' || s_[i] == 't')) return true;
      if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) ++i;
      while (i < s_.size() && s_[i] == '0') ++i;
      return i < s_.size() && s_[i] >= '1' && s_[i] <= '9';
    }
    default: return false;
  }
}

std::int64_t Value::asInt() const {
  switch (kind_) {
    case Kind::Bool: return i_ ? 1 : 0;
    case Kind::Integer: return holds_ == Holds::String ? saturatingInt(s_) : i_;
    case Kind::Real:
    case Kind::Date: return saturatingFromReal(d_);
    case Kind::Text: return leadingInt(s_);
    default: return 0;
  }
}

double Value::asReal() const {
  switch (kind_) {
    case Kind::Bool: return i_ ? 1 : 0;
    case Kind::Integer: {
      if (holds_ != Holds::String) return static_cast<double>(i_);
      bool exact = false;
      std::int64_t i = saturatingInt(s_, &exact);
      return exact ? static_cast<double>(i) : std::strtod(s_.c_str(), nullptr);
    }
    case Kind::Real:
    case Kind::Date: return d_;
    case Kind::Text: return leadingReal(s_);
    default: return 0;
  }
}

std::string Value::asText() const {
  if (kind_ == Kind::Text) return s_;
  if (kind_ == Kind::Null) return {};
  return description();
}

const std::string& Value::text() const { return kind_ == Kind::Text ? s_ : kEmptyText; }
const pf::Bytes& Value::bytes() const {
  return kind_ == Kind::Bytes ? static_cast<const BytesData*>(p_)->bytes : kEmptyBytes;
}
double Value::dateSeconds() const { return kind_ == Kind::Date ? d_ : 0; }
const std::string& Value::numberText() const {
  return kind_ == Kind::Integer && holds_ == Holds::String ? s_ : kEmptyText;
}
std::shared_ptr<pf::Object> Value::object() const {
  return kind_ == Kind::Object ? static_cast<const ObjectData*>(p_)->object : nullptr;
}

std::string Value::formatReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string Value::description() const {
  switch (kind_) {
    case Kind::Null: return "<null>";
    case Kind::Bool: return i_ ? "1" : "0";
    case Kind::Integer: return holds_ == Holds::String ? s_ : std::to_string(i_);
    case Kind::Real:
    case Kind::Date: return formatReal(d_);
    case Kind::Text: return s_;
    case Kind::Bytes: {
      // Hex in groups of four bytes, as the phone printed data.
      static const char* hex = "0123456789abcdef";
      std::string out = "<";
      const Bytes& b = bytes();
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) out.push_back(' ');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
      }
      out.push_back('>');
      return out;
    }
    case Kind::Array:
    case Kind::Dict: return json::serialize(*this);
    case Kind::Object: return "<object>";
  }
  return {};
}

// ---- arrays ----

std::size_t Value::size() const {
  if (kind_ == Kind::Array) return ValueInternals::array(*this)->items().size();
  if (kind_ == Kind::Dict) return ValueInternals::dict(*this)->entries().size();
  return 0;
}

Value Value::at(std::size_t i) const {
  if (kind_ != Kind::Array) return {};
  const auto items = ValueInternals::array(*this)->items();
  return i < items.size() ? items[i] : Value();
}

void Value::push(Value v) {
  if (kind_ == Kind::Array) ValueInternals::array(*this)->own().push_back(std::move(v));
}

void Value::insert(std::size_t i, Value v) {
  if (kind_ != Kind::Array) return;
  auto& items = ValueInternals::array(*this)->own();
  if (i > items.size()) i = items.size();
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
}

void Value::set(std::size_t i, Value v) {
  if (kind_ != Kind::Array) return;
  auto& items = ValueInternals::array(*this)->own();
  if (i < items.size()) {
    items[i] = std::move(v);
  } else if (i == items.size()) {
    items.push_back(std::move(v));
  }
}

void Value::removeAt(std::size_t i) {
  if (kind_ != Kind::Array) return;
  auto& items = ValueInternals::array(*this)->own();
  if (i >= items.size()) return;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
}

void Value::clear() {
  if (kind_ == Kind::Array) {
    std::vector<Value> old;
    old.swap(ValueInternals::array(*this)->own());
    ValueInternals::drain(old);
  } else if (kind_ == Kind::Dict) {
    DictData* d = ValueInternals::dict(*this);
    auto& entries = d->own();
    std::vector<Value> old;
    old.reserve(entries.size());
    for (auto& e : entries) old.push_back(std::move(e.second));
    entries.clear();
    d->dropIndex();
    ValueInternals::drain(old);
  }
}

void Value::reserve(std::size_t n) {
  if (kind_ == Kind::Array) {
    ValueInternals::array(*this)->own().reserve(n);
  } else if (kind_ == Kind::Dict) {
    ValueInternals::dict(*this)->own().reserve(n);
  }
}

std::span<const Value> Value::items() const {
  return kind_ == Kind::Array ? ValueInternals::array(*this)->items() : std::span<const Value>();
}

// ---- dictionaries ----

Value Value::get(std::string_view key) const {
  if (kind_ != Kind::Dict) return {};
  DictData* d = ValueInternals::dict(*this);
  std::ptrdiff_t at = d->find(key);
  return at < 0 ? Value() : d->entries()[static_cast<std::size_t>(at)].second;
}

bool Value::has(std::string_view key) const {
  return kind_ == Kind::Dict && ValueInternals::dict(*this)->find(key) >= 0;
}

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Dict) return nullptr;
  DictData* d = ValueInternals::dict(*this);
  std::ptrdiff_t at = d->find(key);
  return at < 0 ? nullptr : &d->entries()[static_cast<std::size_t>(at)].second;
}

void Value::set(std::string_view key, Value v) {
  if (kind_ == Kind::Dict) ValueInternals::dict(*this)->set(key, std::move(v));
}

void Value::remove(std::string_view key) {
  if (kind_ == Kind::Dict) ValueInternals::dict(*this)->remove(key);
}

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  if (kind_ != Kind::Dict) return out;
  const auto entries = ValueInternals::dict(*this)->entries();
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.first);
  return out;
}

std::span<const std::pair<std::string, Value>> Value::entries() const {
  return kind_ == Kind::Dict ? ValueInternals::dict(*this)->entries() : std::span<const std::pair<std::string, Value>>();
}

// ---- copy and equality ----

Value Value::copy() const {
  if (kind_ != Kind::Array && kind_ != Kind::Dict) return *this;
  // Each pending pair is (source container, its fresh copy still to be filled).
  std::vector<std::pair<const Value*, Value>> pending;
  auto fresh = [&](const Value& src) {
    Value dst = src.kind_ == Kind::Array ? Value::array() : Value::dict();
    pending.emplace_back(&src, dst);
    return dst;
  };
  Value root = fresh(*this);
  while (!pending.empty()) {
    auto [src, dst] = std::move(pending.back());
    pending.pop_back();
    if (src->kind_ == Kind::Array) {
      const auto in = ValueInternals::array(*src)->items();
      auto& out = ValueInternals::array(dst)->heap;
      out.reserve(in.size());
      for (const auto& item : in) out.push_back(item.isArray() || item.isDict() ? fresh(item) : item);
    } else {
      const auto in = ValueInternals::dict(*src)->entries();
      auto& out = ValueInternals::dict(dst)->heap;
      out.reserve(in.size());
      for (const auto& [key, item] : in) out.emplace_back(key, item.isArray() || item.isDict() ? fresh(item) : item);
    }
  }
  return root;
}

bool Value::sameRef(const Value& other) const {
  if ((kind_ == Kind::Array && other.kind_ == Kind::Array) || (kind_ == Kind::Dict && other.kind_ == Kind::Dict))
    return p_ == other.p_;
  return false;
}

namespace {

// An integer whose exact digits do not fit in 64 bits.
bool isBigInteger(const Value& v) {
  if (!ValueInternals::hasDigits(v)) return false;
  bool exact = false;
  saturatingInt(v.numberText(), &exact);
  return !exact;
}

// Equality of two values, containers compared by identity of size only; the caller walks into
// their children.
bool shallowEqual(const Value& a, const Value& b) {
  using K = Value::Kind;
  K ka = a.kind(), kb = b.kind();
  if ((ka == K::Integer || ka == K::Real) && (kb == K::Integer || kb == K::Real)) {
    if (ka == K::Integer && kb == K::Integer) {
      bool bigA = isBigInteger(a), bigB = isBigInteger(b);
      if (bigA || bigB) return bigA && bigB && a.numberText() == b.numberText();
      return a.asInt() == b.asInt();
    }
    if (ka == K::Real && kb == K::Real) return a.asReal() == b.asReal();
    const Value& integer = ka == K::Integer ? a : b;
    const Value& real = ka == K::Integer ? b : a;
    double d = real.asReal();
    if (isBigInteger(integer)) return d == integer.asReal() && std::abs(d) >= 9.2e18;
    if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return static_cast<std::int64_t>(d) == integer.asInt();
  }
  if (ka != kb) return false;
  switch (ka) {
    case K::Null: return true;
    case K::Bool: return a.asBool() == b.asBool();
    case K::Text: return a.text() == b.text();
    case K::Bytes: return a.bytes() == b.bytes();
    case K::Date: return a.dateSeconds() == b.dateSeconds();
    case K::Object: return a.object() == b.object();
    case K::Array:
    case K::Dict: return a.size() == b.size();
    default: return false;
  }
}

}  // namespace

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (!shallowEqual(*a, *b)) return false;
    if (a->sameRef(*b)) continue;
    if (a->kind_ == Kind::Array) {
      const auto ai = ValueInternals::array(*a)->items();
      const auto bi = ValueInternals::array(*b)->items();
      for (std::size_t i = 0; i < ai.size(); ++i) pending.emplace_back(&ai[i], &bi[i]);
    } else if (a->kind_ == Kind::Dict) {
      DictData* bd = ValueInternals::dict(*b);
      for (const auto& [key, item] : ValueInternals::dict(*a)->entries()) {
        std::ptrdiff_t at = bd->find(key);
        if (at < 0) return false;
        pending.emplace_back(&item, &bd->entries()[static_cast<std::size_t>(at)].second);
      }
    }
  }
  return true;
}

}  // namespace pf
