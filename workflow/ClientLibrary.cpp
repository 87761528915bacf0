/*
 * Obtaining the shared instance is enough; the reference itself is not kept.
 */
#include "workflow/ClientLibrary.h"

#include "firebird/FbClientLibrary.h"

namespace ClientLibrary {

void load() {
    FbClientLibrary::instance();
}

} // namespace ClientLibrary
