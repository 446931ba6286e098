// CVMap: the framework's hash map. 17 buckets by default and no rehashing; nodes come from blocks
// of `block size` nodes; iteration runs bucket by bucket upward, newest node first in a bucket.
#pragma once

#include <cstdint>
#include <new>

#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

// Iteration cursor. Null means done, V_BEFORE_START_POSITION means the first node has not been
// located yet, and any other value is the next node to return.
typedef void* VPOSITION;
#define V_BEFORE_START_POSITION (reinterpret_cast<::_tolvan_vi::VPOSITION>(static_cast<std::intptr_t>(-1)))

// Hashes: string keys h = h * 33 + unit; integer and pointer keys their value shifted right by 4.
inline unsigned VHashKey(const char16_t* key) {
  // A null or empty string hashes to 0. "Ab" gives 65 * 33 + 98 = 2243.
  unsigned h = 0;
  if (key)
    for (; *key; ++key) h = h * 33 + *key;
  return h;
}
inline unsigned VHashKey(const CVString& key) { return VHashKey(key.GetBuffer(0)); }
// Keys 0 to 15 all hash to 0 and so share a bucket.
inline unsigned VHashKey(int key) { return static_cast<unsigned>(key) >> 4; }
inline unsigned VHashKey(void* key) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(key) >> 4); }

// A stored CVString key compares against either raw units or another CVString through Compare.
inline bool VKeysEqual(const CVString& a, const char16_t* b) { return a.Compare(b) == 0; }
inline bool VKeysEqual(const CVString& a, const CVString& b) { return a.Compare(b.GetBuffer(0)) == 0; }
inline bool VKeysEqual(int a, int b) { return a == b; }
inline bool VKeysEqual(void* a, void* b) { return a == b; }

// KEY is what each node stores, and ARG_KEY is what lookups and inserts take; for the string maps
// the latter is const char16_t*, turned into a CVString only when a node is created.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CVMap {
 public:
  // A link in one bucket's singly linked chain, or in the free list while unused.
  struct CAssoc {
    CAssoc* pNext;
    unsigned nHashValue;  // the bucket index
    KEY key;
    VALUE value;
  };

  // A block size of 0 or less falls back to 10.
  explicit CVMap(int blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
  CVMap(const CVMap&) = delete;
  CVMap& operator=(const CVMap&) = delete;
  virtual ~CVMap() { RemoveAll(); }

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  bool HasHashTable() const { return m_pHashTable != nullptr; }
  bool HasBlocks() const { return m_pBlocks != nullptr; }

  // Does nothing while entries exist, because each node stores a bucket index computed from the
  // size. A size of 0 means 17. With allocNow false only the size is recorded, and the table is
  // built on the first insert.
  void InitHashTable(unsigned hashSize, bool allocNow = true) {
    if (m_nCount) return;
    if (m_pHashTable) VDelete(m_pHashTable);
    m_pHashTable = nullptr;
    if (allocNow && hashSize) m_pHashTable = VNew<CAssoc*>(static_cast<int>(hashSize), __FILE__, __LINE__);
    m_nHashTableSize = hashSize ? hashSize : 17;
  }

  // When the key is found, copies the value and returns 1; otherwise returns 0 and leaves value
  // untouched.
  int Lookup(ARG_KEY key, VALUE& value) const {
    CAssoc* a = GetAssocAt(key);
    if (!a) return 0;
    value = a->value;
    return 1;
  }

  // Null only when memory is exhausted.
  VALUE* Find(ARG_KEY key) const {
    CAssoc* a = GetAssocAt(key);
    return a ? &a->value : nullptr;
  }

  // The value of `key`, inserted empty when absent. Null when memory is exhausted.
  VALUE* FindOrInsert(ARG_KEY key) {
    // An existing key keeps its value untouched. The table is allocated on the first insert, and
    // the new node becomes the head of its bucket, which is why the newest node iterates first.
    if (CAssoc* a = GetAssocAt(key)) return &a->value;
    if (!m_pHashTable) {
      InitHashTable(m_nHashTableSize, true);
      if (!m_pHashTable) return nullptr;
    }
    CAssoc* a = NewAssoc(key);
    if (!a) return nullptr;
    // The bucket index is stored so GetNextAssoc can continue scanning from the following bucket.
    a->nHashValue = VHashKey(key) % m_nHashTableSize;
    a->pNext = m_pHashTable[a->nHashValue];
    m_pHashTable[a->nHashValue] = a;
    return &a->value;
  }

  // Callers of the framework use operator[] freely; failing to insert is out of memory, which the
  // original could not report either: a shared dummy absorbs the write.
  VALUE& operator[](ARG_KEY key) {
    if (VALUE* v = FindOrInsert(key)) return *v;
    static thread_local VALUE dummy{};
    dummy = VALUE();
    return dummy;
  }

  // Inserts or overwrites; if the node cannot be created, nothing is stored.
  void SetAt(ARG_KEY key, ARG_VALUE value) {
    if (VALUE* v = FindOrInsert(key)) *v = value;
  }

  // Walks with a pointer to the incoming link, so removing a bucket head and removing a middle
  // node take the same path. A null string key returns 0.
  int RemoveKey(ARG_KEY key) {
    if (!m_pHashTable || !IsValidKey(key)) return 0;
    CAssoc** link = &m_pHashTable[VHashKey(key) % m_nHashTableSize];
    for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
      if (VKeysEqual(a->key, key)) {
        *link = a->pNext;
        FreeAssoc(a);
        return 1;
      }
    }
    return 0;
  }

  // Only live nodes hang off the buckets, so each is destructed once; free-list nodes were
  // destructed when they were freed. All blocks are then released, and the free list is cleared
  // because its nodes lived inside them.
  void RemoveAll() {
    if (m_pHashTable) {
      for (unsigned b = 0; b < m_nHashTableSize; ++b)
        for (CAssoc* a = m_pHashTable[b]; a; a = a->pNext) Destruct(a);
      VDelete(m_pHashTable);
      m_pHashTable = nullptr;
    }
    m_nCount = 0;
    m_pFreeList = nullptr;
    while (m_pBlocks) {
      BlockHeader* next = m_pBlocks->next;
      VMemFree(m_pBlocks);
      m_pBlocks = next;
    }
  }

  // An empty map returns null at once, so an iteration loop never starts.
  VPOSITION GetStartPosition() const { return m_nCount ? V_BEFORE_START_POSITION : nullptr; }

  // Hands back the node at pos and moves pos to the next node in the same chain, or to the head of
  // a later non-empty bucket, or to null after the last node. The start sentinel resolves to the
  // first non-empty bucket.
  void GetNextAssoc(VPOSITION& pos, KEY& key, VALUE& value) const {
    CAssoc* a = static_cast<CAssoc*>(pos);
    if (pos == V_BEFORE_START_POSITION) {
      a = nullptr;
      for (unsigned b = 0; m_pHashTable && b < m_nHashTableSize && !a; ++b) a = m_pHashTable[b];
    }
    if (!a) {
      pos = nullptr;
      return;
    }
    CAssoc* next = a->pNext;
    for (unsigned b = a->nHashValue + 1; !next && b < m_nHashTableSize; ++b) next = m_pHashTable[b];
    pos = next;
    key = a->key;
    value = a->value;
  }

 private:
  // Sits at the front of each raw block, with that block's nodes directly after it.
  struct BlockHeader {
    std::size_t bytes;
    BlockHeader* next;  // the previously allocated block
  };

  // Lookup and removal reject a null string key; every other key type is always accepted.
  static bool IsValidKey(const char16_t* key) { return key != nullptr; }
  template <class K>
  static bool IsValidKey(const K&) { return true; }

  CAssoc* GetAssocAt(ARG_KEY key) const {
    if (!m_pHashTable || !IsValidKey(key)) return nullptr;
    for (CAssoc* a = m_pHashTable[VHashKey(key) % m_nHashTableSize]; a; a = a->pNext)
      if (VKeysEqual(a->key, key)) return a;
    return nullptr;
  }

  // When the free list is empty, allocates a block of m_nBlockSize nodes and threads them so the
  // lowest address is handed out first. Block memory is raw, so the key is copied and the value
  // default-constructed in place.
  CAssoc* NewAssoc(ARG_KEY key) {
    if (!m_pFreeList) {
      std::size_t bytes = sizeof(BlockHeader) + sizeof(CAssoc) * static_cast<std::size_t>(m_nBlockSize);
      auto* block = static_cast<BlockHeader*>(V_ALLOC(bytes));
      if (!block) return nullptr;
      block->bytes = bytes;
      block->next = m_pBlocks;
      m_pBlocks = block;
      auto* nodes = reinterpret_cast<CAssoc*>(block + 1);
      for (int i = m_nBlockSize - 1; i >= 0; --i) {  // handed out in address order
        nodes[i].pNext = m_pFreeList;
        m_pFreeList = &nodes[i];
      }
    }
    CAssoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    new (&a->key) KEY(key);
    new (&a->value) VALUE();
    ++m_nCount;
    return a;
  }

  // Destroys the key and value but leaves pNext intact, which RemoveAll still reads after
  // destructing a node.
  static void Destruct(CAssoc* a) {
    a->key.~KEY();
    a->value.~VALUE();
  }

  // Returns the node to the free list. When the last entry goes, RemoveAll frees the table and
  // every block, so an emptied map holds no memory.
  void FreeAssoc(CAssoc* a) {
    Destruct(a);
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    if (--m_nCount == 0) RemoveAll();
  }

  // Bucket heads, m_nHashTableSize of them, which stay null until the first insert.
  CAssoc** m_pHashTable = nullptr;
  // Destructed nodes ready for reuse, all of them inside blocks on m_pBlocks.
  CAssoc* m_pFreeList = nullptr;
  BlockHeader* m_pBlocks = nullptr;
  unsigned m_nHashTableSize = 17;
  int m_nCount = 0;
  int m_nBlockSize;
};

// The fixed-type maps: 16-bit string or pointer keys.
class CVMapStringToPtr : public CVMap<CVString, const char16_t*, void*, void*> {
 public:
  // Keys are stored as CVString but passed in as const char16_t*.
  explicit CVMapStringToPtr(int blockSize = 10) : CVMap(blockSize) {}
};

class CVMapPtrToPtr : public CVMap<void*, void*, void*, void*> {
 public:
  // Pointer keys hash by address shifted right by 4 and compare by identity.
  explicit CVMapPtrToPtr(int blockSize = 10) : CVMap(blockSize) {}
};

class CVMapStringToString : public CVMap<CVString, const char16_t*, CVString, const CVString&> {
 public:
  // Values are CVStrings assigned from const references.
  explicit CVMapStringToString(int blockSize = 10) : CVMap(blockSize) {}
};

}  // namespace _tolvan_vi
