// A sound file read through the decoder its extension picks (the first byte chooses .wav, .ogg or
// .mp3): opened, streamed to its end in reads of a varying number of frames, then seeked and read
// again with the zero-filling read, as the audio engine streams and loops a sound.
#include <dlfcn.h>
#include <execinfo.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

constexpr const char* kNames[] = {"sound.wav", "sound.ogg", "sound.mp3"};
// A streamed sound of about 20 seconds; longer inputs take the same paths.
constexpr uint64_t kMaxFramesRead = uint64_t(1) << 20;
// A read buffer the engine would not go beyond.
constexpr uint64_t kMaxBufferBytes = uint64_t(8) << 20;

}

// Debian's libvorbisfile 1.3.7 loses the list of serial numbers it reallocs itself when ov_open_callbacks
// refuses a stream after its first page (for one, an Ogg page claiming a huge packet after the
// identification header). A leak suppression matches any frame of a stack, so it would also hide what
// our own code left under a call into the library; instead, while a stream is opened, the blocks the
// library itself allocated are noted (the frame above the allocator lies in the library), and those
// still held after the stream was refused, when the library owes them nobody, are left out of the check.
namespace libraryLeaks {

thread_local bool inHook = false;
bool opening = false;
std::unordered_set<const void*> blocks;

bool allocatedByVorbisfile()
{
    void* frames[16];
    const int count = backtrace(frames, 16);
    for (int i = 0; i + 1 < count; ++i) {
        Dl_info allocator{};
        if (dladdr(frames[i], &allocator) == 0 || !allocator.dli_sname || !std::strstr(allocator.dli_sname, "alloc"))
            continue;
        Dl_info caller{};
        return dladdr(frames[i + 1], &caller) != 0 && caller.dli_fname && std::strstr(caller.dli_fname, "libvorbisfile.so");
    }
    return false;
}

void onAllocation(const volatile void* block, size_t)
{
    if (!opening || inHook)
        return;
    inHook = true;
    if (allocatedByVorbisfile())
        blocks.insert(const_cast<const void*>(block));
    inHook = false;
}

void onRelease(const volatile void* block)
{
    if (!opening || inHook)
        return;
    inHook = true;
    blocks.erase(const_cast<const void*>(block));
    inHook = false;
}

void install()
{
    // backtrace loads its unwinder on the first call, which allocates.
    void* frame = nullptr;
    backtrace(&frame, 1);
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
}

void begin()
{
    blocks.clear();
    opening = true;
}

void end(bool refused)
{
    opening = false;
    if (refused)
        for (const void* block : blocks)
            __lsan_ignore_object(block);
    blocks.clear();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const uint8_t selector = data[0];
    const std::string path = environment.writeFile(kNames[selector % 3], data + 1, size - 1);
    static const bool hooked = (libraryLeaks::install(), true);
    (void)hooked;
    libraryLeaks::begin();
    ax::AudioDecoder* decoder = ax::AudioDecoderManager::createDecoder(path);
    const bool opened = decoder && (decoder->isOpened() || decoder->open(path));
    libraryLeaks::end(!opened);
    if (!decoder)
        return 0;
    if (opened) {
        const uint32_t framesPerRead = 1 + (uint32_t(selector) >> 2) * 61;
        const uint64_t bufferBytes = uint64_t(decoder->framesToBytes(framesPerRead));
        if (bufferBytes > 0 && bufferBytes <= kMaxBufferBytes) {
            // Exactly the bytes the frames take, so a decoder writing past them shows.
            std::vector<char> buffer(bufferBytes);
            uint64_t framesRead = 0;
            while (framesRead < kMaxFramesRead) {
                const uint32_t got = decoder->read(framesPerRead, buffer.data());
                if (got == 0)
                    break;
                if (got > framesPerRead)
                    __builtin_trap();
                framesRead += got;
            }
            decoder->seek(decoder->getTotalFrames() / (1 + selector % 5));
            if (decoder->readFixedFrames(framesPerRead, buffer.data()) > framesPerRead)
                __builtin_trap();
        }
    }
    ax::AudioDecoderManager::destroyDecoder(decoder);
    return 0;
}
