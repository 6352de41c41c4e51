#pragma once

// Software ASTC decoding (LDR profile, 2D footprints) spread over the engine's job system. The caller
// blocks until the image is complete.

#include <cstddef>
#include <cstdint>

namespace ax {

class JobSystem;

// Decodes an image of width x height pixels (red, green, blue, alpha into output) from its blocks.
// 0 when every output pixel was written; non-zero, with nothing written, when the input is shorter
// than 16 bytes per block, the footprint is not one of ASTC's 2D footprints, or the tables cannot be
// allocated.
int32_t decompress_astc_image(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t width, uint32_t height,
                              uint32_t blockWidth, uint32_t blockHeight);

class astc_decompress_job_manager {
public:
    static astc_decompress_job_manager& getInstance();

    // Jobs for a machine with that many hardware threads: 2 to 8.
    static uint32_t jobCountFor(uint32_t hardwareThreads);

    // On the default job system with jobCountFor(the hardware) jobs.
    int32_t decompress_parallel_sync(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t width, uint32_t height,
                                     uint32_t blockWidth, uint32_t blockHeight);

    // The calling thread takes runs of blocks too, so the decode also completes when the caller is
    // itself a worker, every worker is busy, the pool has stopped, or jobs is null.
    int32_t decompress_parallel_sync(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t width, uint32_t height,
                                     uint32_t blockWidth, uint32_t blockHeight, JobSystem* jobs, uint32_t jobCount);

    // The job system that the default overload uses; null decodes on the calling thread alone.
    void setJobSystem(JobSystem* jobs);

private:
    astc_decompress_job_manager() = default;
};

}
