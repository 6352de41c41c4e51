/*
 * Counts the live holders, so that the first installs a sink that discards log items and the last
 * uninstalls it.
 */
#include "support/QuietLog.h"

#include "base/Log.h"

namespace kelvor::bench {

namespace {

class SilentSink : public ax::LogSink {
public:
    void write(const ax::LogItem&, std::string_view) override {}
};

SilentSink silent;

}

int QuietLog::holders = 0;

QuietLog::QuietLog()
{
    if (holders++ == 0)
        ax::setLogSink(&silent);
}

QuietLog::~QuietLog()
{
    if (--holders == 0)
        ax::setLogSink(nullptr);
}

}
