#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ax {

// A contiguous vector of object pointers that holds one reference on each element: retained when
// inserted, released when erased, cleared or destroyed. Elements are never null.
template <typename T>
class RetainedVector {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    RetainedVector() = default;
    ~RetainedVector() { clear(); }

    RetainedVector(const RetainedVector& other) : elements(other.elements) { retainAll(); }
    RetainedVector& operator=(const RetainedVector& other)
    {
        if (this == &other)
            return *this;
        RetainedVector copy(other);
        swap(copy);
        return *this;
    }
    RetainedVector(RetainedVector&& other) noexcept : elements(std::move(other.elements)) { other.elements.clear(); }
    RetainedVector& operator=(RetainedVector&& other) noexcept
    {
        swap(other);
        return *this;
    }

    void pushBack(T* object)
    {
        object->retain();
        elements.push_back(object);
    }

    void insert(size_t index, T* object)
    {
        object->retain();
        elements.insert(elements.begin() + std::ptrdiff_t(index), object);
    }

    // Keeps the order of the others.
    void erase(size_t index)
    {
        T* object = elements[index];
        elements.erase(elements.begin() + std::ptrdiff_t(index));
        object->release();
    }

    // Erases the first occurrence; false when absent.
    bool eraseObject(T* object)
    {
        const auto found = std::find(elements.begin(), elements.end(), object);
        if (found == elements.end())
            return false;
        erase(size_t(found - elements.begin()));
        return true;
    }

    // Storage is kept. Releases after emptying, so a destructor that looks at the vector sees it empty.
    // Releases every object the predicate holds for; the others keep their order.
    template <typename Predicate>
    void eraseIf(Predicate predicate)
    {
        size_t kept = 0;
        for (size_t i = 0; i < elements.size(); ++i)
            if (!predicate(elements[i]))
                std::swap(elements[kept++], elements[i]);
        // Taken out before each release, so a release that looks at this vector sees only what stays.
        while (elements.size() > kept) {
            T* object = elements.back();
            elements.pop_back();
            object->release();
        }
    }

    void clear()
    {
        std::vector<T*> released;
        released.swap(elements);
        for (T* object : released)
            object->release();
        released.clear();
        elements.swap(released);
    }

    void reserve(size_t count) { elements.reserve(count); }
    size_t capacity() const { return elements.capacity(); }
    size_t size() const { return elements.size(); }
    bool empty() const { return elements.empty(); }
    bool contains(const T* object) const { return std::find(elements.begin(), elements.end(), object) != elements.end(); }

    T* at(size_t index) const { return elements[index]; }
    T* operator[](size_t index) const { return elements[index]; }
    T* front() const { return elements.front(); }
    T* back() const { return elements.back(); }

    iterator begin() { return elements.begin(); }
    iterator end() { return elements.end(); }
    const_iterator begin() const { return elements.begin(); }
    const_iterator end() const { return elements.end(); }

    // Reordering keeps every reference where it is.
    template <typename Compare>
    void sort(Compare compare)
    {
        std::sort(elements.begin(), elements.end(), compare);
    }

    void swap(RetainedVector& other) noexcept { elements.swap(other.elements); }

private:
    void retainAll()
    {
        for (T* object : elements)
            object->retain();
    }

    std::vector<T*> elements;
};

}
