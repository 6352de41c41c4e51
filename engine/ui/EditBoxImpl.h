/*
 * Separates the edit box widget from its text handling, so that the widget's calls do not depend
 * on the platform. Modes, flags and return types cross as int32_t, since the header that declares
 * their enums includes this one. initWithSize comes first: the shared implementation creates the
 * labels there that other setters use. openKeyboard starts an edit, and closeKeyboard takes the
 * keyboard away again.
 */
#pragma once

#include <cstdint>
#include <string>

#include "base/Color.h"
#include "base/math/Size.h"
#include "base/math/Vec2.h"
#include "base/math/Mat4.h"
#include "ui/Label.h"

namespace ax {
class Renderer;
}

namespace ax::ui {

// What an edit box hands its text handling to; the shared part and the platform's text control
// implement it.
class EditBoxImpl {
public:
    virtual ~EditBoxImpl() = default;

    virtual bool initWithSize(const Size& size) = 0;
    virtual void setFont(const char* fontName, int fontSize) = 0;
    virtual void setFontColor(const Color4B& color) = 0;
    virtual void setPlaceholderFont(const char* fontName, int fontSize) = 0;
    virtual void setPlaceholderFontColor(const Color4B& color) = 0;
    virtual void setInputMode(int32_t mode) = 0;
    virtual void setInputFlag(int32_t flag) = 0;
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setTextHorizontalAlignment(TextHAlignment alignment) = 0;
    virtual void setReturnType(int32_t returnType) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const char* text) = 0;
    // May point into the implementation's own string, so copy it before the text next changes.
    virtual const char* getText() = 0;
    virtual void setPlaceHolder(const char* text) = 0;
    virtual const char* getFontName() const = 0;
    virtual int getFontSize() const = 0;
    virtual const Color4B& getFontColor() const = 0;
    virtual const char* getPlaceholderFontName() const = 0;
    virtual int getPlaceholderFontSize() const = 0;
    virtual const Color4B& getPlaceholderFontColor() const = 0;
    virtual int32_t getInputMode() const = 0;
    virtual int32_t getInputFlag() const = 0;
    virtual int32_t getReturnType() const = 0;
    virtual TextHAlignment getTextHorizontalAlignment() const = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const Vec2& position) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const Size& size) = 0;
    virtual void setAnchorPoint(const Vec2& anchorPoint) = 0;
    virtual void setGlobalZOrder(float globalZOrder) = 0;
    // The edit box passes on the lowest bit of its flags and clears the rest.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) = 0;
    // Called after the widget itself has entered the scene, to fill the label with the stored text
    // again.
    virtual void onEnter() = 0;
};

}
