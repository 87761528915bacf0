#include "ClientLibrary.h"

#include "FbClientLibrary.h"

namespace ClientLibrary {

void load() {
    FbClientLibrary::instance();
}

} // namespace ClientLibrary
