// The gateway's and the code host's JSON replies as the game manager reads them (news posts, release
// tag), and the game server address a sign-in reply carries. The bytes are the reply body.
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/GameManager.h"
#include "shell/ServerAddress.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    kelvor::ServerAddress::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    rapidjson::MemoryStream memory(reinterpret_cast<const char*>(data), size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    rapidjson::Document reply;
    reply.ParseStream(input);
    if (reply.HasParseError())
        return 0;
    kelvor::GameManager* manager = kelvor::fuzz::FuzzEnvironment::get().gameManager();
    manager->handleClientData("", reply);
    manager->handleReleaseInfo("", reply);
    return 0;
}
