#pragma once

namespace yasio::inet {

// A connected pair of local stream sockets: a byte written to the write end wakes whoever polls the
// read end. Both ends are closed with the object.
class select_interrupter {
public:
    select_interrupter();
    ~select_interrupter();

    select_interrupter(const select_interrupter&) = delete;
    select_interrupter& operator=(const select_interrupter&) = delete;

    // -1 when the pair could not be made.
    int read_descriptor() const { return readEnd; }
    int write_descriptor() const { return writeEnd; }
    // Sends one byte to the read end; false when nothing was sent.
    bool interrupt();

private:
    int readEnd = -1;
    int writeEnd = -1;
};

}
