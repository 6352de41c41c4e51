/*
 * Holds the single definition of the empty text that the header declares extern.
 */
#include "base/StartupConstants.h"

namespace ax {

const std::string emptyText;

}
