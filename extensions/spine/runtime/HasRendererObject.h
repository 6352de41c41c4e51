#pragma once

namespace spine {

// An untyped pointer that the user of the runtime attaches, with an optional function that disposes of
// it when it is replaced or its owner is destroyed.
class HasRendererObject {
public:
    using DisposeRendererObject = void (*)(void* rendererObject);

    HasRendererObject() = default;
    HasRendererObject(const HasRendererObject&) = delete;
    HasRendererObject& operator=(const HasRendererObject&) = delete;
    virtual ~HasRendererObject() { disposeRendererObject(); }

    void* getRendererObject() const { return rendererObject; }
    void setRendererObject(void* object, DisposeRendererObject dispose = nullptr)
    {
        if (object != rendererObject)
            disposeRendererObject();
        rendererObject = object;
        disposer = dispose;
    }

private:
    void disposeRendererObject()
    {
        if (rendererObject && disposer)
            disposer(rendererObject);
        rendererObject = nullptr;
        disposer = nullptr;
    }

    void* rendererObject = nullptr;
    DisposeRendererObject disposer = nullptr;
};

}
