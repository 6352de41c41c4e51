#pragma once

namespace kelvor::bench {

// Silences the engine log while at least one is alive, so a benchmark's output holds only its figures.
class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    static int holders;
};

}
