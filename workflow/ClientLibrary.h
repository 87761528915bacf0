#pragma once

// The database client library the operations talk to the server through.
namespace ClientLibrary {

// Loads it now, so that a missing library stops the program before its
// window shows; throws EIBClientError with the "library not found" text.
void load();

} // namespace ClientLibrary
