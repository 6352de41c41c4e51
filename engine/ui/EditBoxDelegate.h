/*
 * Declares the reports of an edit: its begin, text changes, then the end action followed by
 * editingDidReturn, the one report an implementer has to define.
 */
#pragma once

#include <cstdint>
#include <string>

namespace ax::ui {

class EditBox;

// What hears from an edit box; not owned by it.
class EditBoxDelegate {
public:
    enum class EndAction : int32_t {
        NO_ACTION = 0,
        MOVE_NEXT = 1,
        MOVE_PREVIOUS = 2,
        RETURN = 3,
    };

    virtual ~EditBoxDelegate() = default;
    virtual void editingDidBegin(EditBox*) {}
    virtual void textChanged(EditBox*, const std::string&) {}
    virtual void editingDidReturn(EditBox* editBox) = 0;
    virtual void editingDidEndWithAction(EditBox*, EndAction) {}
};

}
