#pragma once

// Base of the commands the game server sends. The frame handler creates one per frame through create,
// unpacks the payload into data, validates data against the class's descriptor and queues a valid
// command with the game manager, which executes it once per frame until it is done.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Value.h"

namespace kelvor {

class GameCommand : public ax::Object {
public:
    // The command for a message id (low 8 bits), owned by the caller; null for ids without one.
    static GameCommand* create(int messageId);

    // Never throws; a payload that is not one msgpack array, decodes too large or exhausts memory records
    // "Message unpack failed". Ends with prepare.
    virtual void unpack(const uint8_t* payload, size_t length);
    virtual void execute() = 0;
    virtual void prepare() {}
    virtual bool isDone() const { return true; }
    virtual bool isPriority() const { return false; }
    // Each element of the data is one entry, an array matched against the descriptor.
    virtual bool isCollection() const { return false; }
    virtual bool isCompressed() const { return false; }
    virtual const char* descriptor() const = 0;

    // True when no error was recorded, by unpacking or by this check.
    bool validate();
    void addError(std::string message, bool logIt);

    const ax::ValueVector& getData() const { return data; }
    const std::vector<std::string>& getErrors() const { return errors; }
    // Estimated bytes the unpacked values took, also when the payload was refused part way.
    uint64_t getDecodedBytes() const { return decodedBytes; }

protected:
    void unpackPayload(const uint8_t* payload, size_t length);

    ax::ValueVector data;
    std::vector<std::string> errors;

private:
    void validateCollection();

    uint64_t decodedBytes = 0;
};

}
