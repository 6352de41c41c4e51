#pragma once

// Property-list reader: a SAX delegator that turns plist elements into a ValueMap or ValueVector.
// Attributes are ignored; elements it does not know are skipped together with their text.

#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/SAXParser.h"

namespace ax {

class DictMaker : public SAXDelegator {
public:
    enum class ResultKind : int {
        NONE = 0,
        DICTIONARY = 1,
        ARRAY = 2,
    };

    enum class State : int {
        NONE = 0,
        KEY = 1,
        DICT = 2,
        INTEGER = 3,
        REAL = 4,
        STRING = 5,
        ARRAY = 6,
    };

    DictMaker();
    ~DictMaker() override;

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, size_t len) override;

    // Set before the parse; the result is moved out afterwards. A failed parse leaves what was
    // built before the error.
    ResultKind resultKind = ResultKind::NONE;
    ValueMap resultMap;
    ValueVector resultVector;

private:
    void openDict();
    void openArray();
    // Where a container just opened goes in the result; null when it has nowhere to go.
    ValueMap* placeDict();
    ValueVector* placeArray();
    // False, with one log line a document, for a value too deep to be written back.
    bool hasRoomForValue(size_t level);
    void closeContainer(State kind);
    void storeValue(Value&& value);

    std::string pendingKey;
    std::string pendingText;
    State state = State::NONE;
    // One entry per open container, innermost last. A null entry stands for a container that has
    // nowhere to go in the result (a "dict" at the top of an array read, say); what it holds is
    // dropped.
    std::vector<ValueMap*> mapStack;
    std::vector<ValueVector*> vectorStack;
    std::vector<State> stateStack;
    bool reportedTooDeep = false;
};

}
