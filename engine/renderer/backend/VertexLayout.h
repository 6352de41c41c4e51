#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

#include "renderer/backend/Types.h"

namespace ax::backend {

// How the attributes of one vertex lie in a vertex buffer. A stride of 0 means not defined yet.
class VertexLayout {
public:
    struct Attribute {
        std::string name;
        VertexFormat format = VertexFormat::FLOAT4;
        size_t offset = 0;
        uint32_t location = 0;
        // Integer formats are mapped to 0..1.
        bool normalized = false;
    };

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using AttributeMap = tsl::robin_map<std::string, Attribute, StringHash, std::equal_to<>>;

    VertexLayout();

    // A negative location (the program has no such attribute) adds nothing and logs a warning.
    void setAttrib(std::string_view name, int32_t location, VertexFormat format, size_t offset, bool normalized);
    void setStride(size_t bytes) { stride = bytes; }

    const AttributeMap& getAttributes() const { return attributes; }
    size_t getStride() const { return stride; }
    bool isValid() const { return stride != 0; }
    uint32_t getMode() const { return mode; }

private:
    AttributeMap attributes;
    size_t stride = 0;
    uint32_t mode = 0;
};

}
