/*
 * Keeps one GL buffer object from constructor to destructor and fills it through the state cache's
 * binding; updateData allocates the store, so it has to run before updateSubData writes into part
 * of it.
 */
#include "renderer/backend/BufferGL.h"

#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

BufferGL::BufferGL(size_t size, BufferType type, BufferUsage usage) : Buffer(size, type, usage)
{
    glGenBuffers(1, &buffer);
}

BufferGL::~BufferGL()
{
    // Once the context is gone its objects went with it: there is nothing left to delete.
    if (!buffer || !GLLoader::isLoaded())
        return;
    glDeleteBuffers(1, &buffer);
    // GL may reuse a deleted name, so the cache must not go on treating it as bound.
    GLStateCache::current().forgetBuffer(type, buffer);
}

void BufferGL::updateData(const void* data, size_t length)
{
    if (!buffer)
        return;
    GLStateCache::current().bindBuffer(type, buffer);
    glBufferData(UtilsGL::toGLBufferType(type), GLsizeiptr(length), data, UtilsGL::toGLBufferUsage(usage));
}

void BufferGL::updateSubData(const void* data, size_t offset, size_t length)
{
    if (!buffer)
        return;
    GLStateCache::current().bindBuffer(type, buffer);
    glBufferSubData(UtilsGL::toGLBufferType(type), GLintptr(offset), GLsizeiptr(length), data);
}

}
