/*
 * Routes object allocation through the extension, so memory must be released by the same extension
 * that supplied it.
 */
#include "spine/runtime/SpineObject.h"

#include <new>

#include "spine/runtime/SpineExtension.h"

namespace spine {

void* SpineObject::operator new(size_t size)
{
    void* memory = SpineExtension::getInstance().alloc(size);
    // A null result becomes an exception, so constructors never run on null.
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void SpineObject::operator delete(void* pointer) noexcept
{
    SpineExtension::getInstance().free(pointer);
}

}
