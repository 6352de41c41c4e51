/*
 * Compares the game's own msgpack reader and writer with the msgpack-c library on one generated
 * payload. Both sides work from the same bytes: the library's encoder packs an object tree it
 * decoded from the game's output, and both decoders read that output directly. Throughput is
 * always given per packed byte, so the figures can be set side by side. The decoders also report
 * memory, by decoding once more after the timed loop and keeping the result alive while the heap
 * is read.
 */
#include <benchmark/benchmark.h>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <malloc.h>

#include <random>
#include <vector>

#include "shell/wire/MsgpackReader.h"
#include "shell/wire/MsgpackWriter.h"

namespace {

// About 1 MiB shaped like a burst of chunk data: entries [x, y, width, height, [3 numbers per block]].
ax::ValueVector chunkLikeEntries()
{
    // The fixed seed gives the same numbers in every run, so results can be compared between
    // builds.
    std::mt19937 random(7);
    ax::ValueVector entries;
    // 585 chunks of 400 blocks make 234000 blocks. The first number packs into about 2.6 bytes on
    // average and the other two into 1 each, so roughly 4.6 bytes a block and 1.07 million bytes
    // in all.
    for (int chunk = 0; chunk < 585; ++chunk) {
        ax::ValueVector blocks;
        for (int block = 0; block < 20 * 20; ++block) {
            blocks.emplace_back(int(random() % 900));
            blocks.emplace_back(int(random() % 120));
            blocks.emplace_back(int(random() % 4));
        }
        entries.emplace_back(ax::ValueVector{ax::Value(chunk * 20), ax::Value(100), ax::Value(20), ax::Value(20),
            ax::Value(std::move(blocks))});
    }
    return entries;
}

std::vector<uint8_t> chunkLikePayload()
{
    std::vector<uint8_t> bytes;
    kelvor::msgpack::packArray(bytes, chunkLikeEntries());
    return bytes;
}

// Heap bytes in use, mapped blocks included, so a decode's memory cost is what its result holds afterwards.
double heapBytesInUse()
{
    // Large allocations are mapped separately and don't appear in uordblks, so hblkhd is added; a
    // big result vector would be missed without it.
    struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// The memory cost of a decoded result: heap bytes it holds per payload byte.
void reportDecodedBytes(benchmark::State& state, double heldBytes, size_t payloadBytes)
{
    state.counters["decoded_B/payload_B"] = heldBytes / double(payloadBytes);
}

void BM_EncodeChunkPayload(benchmark::State& state)
{
    ax::ValueVector entries = chunkLikeEntries();
    size_t size = 0;
    for (auto _ : state) {
        // A new vector each pass, so growing the output buffer is part of the measured cost, as it
        // is with the new sbuffer in the library's version.
        std::vector<uint8_t> bytes;
        kelvor::msgpack::packArray(bytes, entries);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_EncodeChunkPayload);

void BM_EncodeChunkPayloadMsgpackC(benchmark::State& state)
{
    std::vector<uint8_t> ours = chunkLikePayload();
    // Decoded once outside the loop; the handle owns the object tree and must outlive all the
    // packing.
    msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(ours.data()), ours.size());
    size_t size = 0;
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        msgpack::pack(buffer, handle.get());
        size = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_EncodeChunkPayloadMsgpackC);

void BM_DecodeChunkPayload(benchmark::State& state)
{
    std::vector<uint8_t> bytes = chunkLikePayload();
    for (auto _ : state) {
        kelvor::msgpack::Reader reader(bytes.data(), bytes.size());
        ax::ValueVector values = kelvor::msgpack::unpackArray(reader);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    // Taken after the loop, when its results have been freed. The values below are still alive at
    // the second reading, so the difference is what one decoded result holds.
    double before = heapBytesInUse();
    kelvor::msgpack::Reader reader(bytes.data(), bytes.size());
    ax::ValueVector values = kelvor::msgpack::unpackArray(reader);
    reportDecodedBytes(state, heapBytesInUse() - before, bytes.size());
}
BENCHMARK(BM_DecodeChunkPayload);

void BM_DecodeChunkPayloadMsgpackC(benchmark::State& state)
{
    std::vector<uint8_t> bytes = chunkLikePayload();
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Reading the array member is valid because the payload's outermost value is an array.
        benchmark::DoNotOptimize(handle.get().via.array.ptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    double before = heapBytesInUse();
    msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The handle is still in scope here, so the memory it owns is part of the difference.
    reportDecodedBytes(state, heapBytesInUse() - before, bytes.size());
}
BENCHMARK(BM_DecodeChunkPayloadMsgpackC);

}
