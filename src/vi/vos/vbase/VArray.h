// CVArray: a growable array with the framework's growth steps (an eighth of the size, 4 to 1024
// elements, or a fixed grow-by).
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "vi/vos/vbase/VMem.h"

namespace _tolvan_vi {

// Elements live in one block from V_ALLOC and are built in place and moved on growth. A failed
// allocation leaves the size and contents unchanged, so callers detect failure by checking
// GetSize.
template <class TYPE, class ARG_TYPE>
class CVArray {
 public:
  CVArray() = default;
  CVArray(const CVArray& other) { Copy(other); }
  CVArray& operator=(const CVArray& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  // SetSize(0) destroys every element and frees the block.
  virtual ~CVArray() { SetSize(0); }

  int GetSize() const { return m_nSize; }
  int GetCapacity() const { return m_nMaxSize; }
  TYPE* GetData() const { return m_pData; }
  TYPE& operator[](int i) { return m_pData[i]; }
  const TYPE& operator[](int i) const { return m_pData[i]; }

  // Storage that cannot be allocated leaves the array as it was.
  void SetSize(int newSize, int growBy = -1) {
    // -1 keeps the current grow-by; any other value, including 0 for the automatic step, replaces
    // it.
    if (growBy != -1) m_nGrowBy = growBy;
    if (newSize <= 0) {
      Destroy(0, m_nSize);
      VMemFree(m_pData);
      m_pData = nullptr;
      m_nSize = m_nMaxSize = 0;
    } else if (!m_pData) {
      TYPE* data = static_cast<TYPE*>(V_ALLOC(sizeof(TYPE) * static_cast<std::size_t>(newSize)));
      if (!data) return;
      m_pData = data;
      Construct(0, newSize);
      m_nSize = m_nMaxSize = newSize;
    } else if (newSize <= m_nMaxSize) {
      if (newSize > m_nSize) Construct(m_nSize, newSize);
      else Destroy(newSize, m_nSize);
      m_nSize = newSize;
    } else {
      int step = m_nGrowBy;
      if (step == 0) {
        // Trace with grow-by 0: a size of 40 gives a step of 5, and a size of 16 gives 2, which is
        // raised to 4. The new capacity is the larger of newSize and the old capacity plus the
        // step.
        step = m_nSize / 8;
        step = step < 4 ? 4 : step > 1024 ? 1024 : step;
      }
      int capacity = newSize > m_nMaxSize + step ? newSize : m_nMaxSize + step;
      TYPE* data = static_cast<TYPE*>(V_ALLOC(sizeof(TYPE) * static_cast<std::size_t>(capacity)));
      if (!data) return;
      Relocate(data, m_pData, m_nSize);
      VMemFree(m_pData);
      m_pData = data;
      Construct(m_nSize, newSize);
      m_nSize = newSize;
      m_nMaxSize = capacity;
    }
  }

  void SetAtGrow(int index, ARG_TYPE value) {
    if (index < 0) return;
    if (index >= m_nSize) SetSize(index + 1);
    // Skips the store when SetSize could not grow the array.
    if (index < m_nSize) m_pData[index] = value;
  }

  int Add(ARG_TYPE value) {
    // Returns the old size even if the element was not stored.
    int index = m_nSize;
    SetAtGrow(index, value);
    return index;
  }

  void Copy(const CVArray& other) {
    if (this == &other) return;
    SetSize(other.m_nSize);
    for (int i = 0; i < m_nSize && i < other.m_nSize; ++i) m_pData[i] = other.m_pData[i];
  }

  void InsertAt(int index, ARG_TYPE value, int count = 1) {
    if (index < 0 || count <= 0) return;
    int oldSize = m_nSize;
    if (index < oldSize) {
      SetSize(oldSize + count);
      // A failed grow returns before anything moves.
      if (m_nSize != oldSize + count) return;
      // Copies from the end downward so that overlapping moves do not overwrite elements not yet
      // shifted.
      for (int i = oldSize - 1; i >= index; --i) m_pData[i + count] = m_pData[i];
    } else {
      SetSize(index + count);
      if (m_nSize != index + count) return;
    }
    for (int i = index; i < index + count; ++i) m_pData[i] = value;
  }

  void RemoveAt(int index, int count = 1) {
    if (index < 0 || count <= 0 || index + count > m_nSize) return;
    // Elements after the removed range shift down, then the now-duplicated tail slots are
    // destroyed.
    for (int i = index; i + count < m_nSize; ++i) m_pData[i] = m_pData[i + count];
    Destroy(m_nSize - count, m_nSize);
    m_nSize -= count;
  }

 private:
  void Construct(int from, int to) {
    // The storage is zeroed first, then each element is value-initialized in place.
    std::memset(static_cast<void*>(m_pData + from), 0, sizeof(TYPE) * static_cast<std::size_t>(to - from));
    for (int i = from; i < to; ++i) new (m_pData + i) TYPE();
  }
  void Destroy(int from, int to) {
    for (int i = from; i < to; ++i) m_pData[i].~TYPE();
  }
  static void Relocate(TYPE* dst, TYPE* src, int n) {
    // Trivially copyable elements move with one memcpy; others are move-constructed into the new
    // block and their old copies destroyed.
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
      if (n) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(TYPE) * static_cast<std::size_t>(n));
    } else {
      for (int i = 0; i < n; ++i) {
        new (dst + i) TYPE(std::move(src[i]));
        src[i].~TYPE();
      }
    }
  }

  TYPE* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
};

}  // namespace _tolvan_vi
