#include "base/StartupConstants.h"

namespace ax {

std::string executableDirectory;
const std::string emptyText;

}
