// A stand-in for libfbclient that answers the service calls with replies a
// real server never sends (malformed line replies, an exact number of output
// lines), and records what it was sent. FAKE_FBCLIENT_MODE chooses the reply:
//   lines:N    N output lines, then the end of the output
//   no62       a reply whose first item is not a line
//   overrun    a line whose length runs past the reply buffer
//   noend      a line reply without its end byte
//   attachfail the attach fails with an error status
// It records the last query's items and reply buffer size.
#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct State {
    int attaches = 0;
    int detaches = 0;
    int queries = 0;
    int linesSent = 0;
    std::vector<char> lastStart;
    std::vector<char> lastAttach;
    std::vector<char> lastSend;
    std::vector<char> lastReceive;
    int lastReplySize = -1;
    void (*onQuery)(int) = nullptr;
};

State state;

std::string mode() {
    const char* value = std::getenv("FAKE_FBCLIENT_MODE");
    return value ? value : "lines:0";
}

int lineCount() {
    const std::string m = mode();
    return m.rfind("lines:", 0) == 0 ? std::atoi(m.c_str() + 6) : 1;
}

void putLine(ISC_SCHAR* buffer, unsigned short size, const std::string& text) {
    std::memset(buffer, 0, size);
    buffer[0] = isc_info_svc_line;
    buffer[1] = static_cast<ISC_SCHAR>(text.size() & 0xFF);
    buffer[2] = static_cast<ISC_SCHAR>(text.size() >> 8);
    std::memcpy(buffer + 3, text.data(), text.size());
    buffer[3 + text.size()] = isc_info_end;
}

} // namespace

extern "C" {

ISC_STATUS ISC_EXPORT isc_service_attach(ISC_STATUS* status, unsigned short, const ISC_SCHAR*,
                                         isc_svc_handle* handle, unsigned short spbLength,
                                         const ISC_SCHAR* spb) {
    std::memset(status, 0, sizeof(ISC_STATUS) * ISC_STATUS_LENGTH);
    state.lastAttach.assign(spb, spb + spbLength);
    if (mode() == "attachfail") {
        status[0] = 1;
        status[1] = 335544344L; // isc_io_error
        return status[1];
    }
    ++state.attaches;
    state.linesSent = 0;
    *handle = 42;
    return 0;
}

ISC_STATUS ISC_EXPORT isc_service_detach(ISC_STATUS* status, isc_svc_handle* handle) {
    std::memset(status, 0, sizeof(ISC_STATUS) * ISC_STATUS_LENGTH);
    ++state.detaches;
    *handle = 0;
    return 0;
}

ISC_STATUS ISC_EXPORT isc_service_start(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*,
                                        unsigned short length, const ISC_SCHAR* spb) {
    std::memset(status, 0, sizeof(ISC_STATUS) * ISC_STATUS_LENGTH);
    state.lastStart.assign(spb, spb + length);
    return 0;
}

ISC_STATUS ISC_EXPORT isc_service_query(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*,
                                        unsigned short sendLength, const ISC_SCHAR* send,
                                        unsigned short receiveLength, const ISC_SCHAR* receive,
                                        unsigned short size, ISC_SCHAR* buffer) {
    std::memset(status, 0, sizeof(ISC_STATUS) * ISC_STATUS_LENGTH);
    ++state.queries;
    state.lastSend.assign(send, send + sendLength);
    state.lastReceive.assign(receive, receive + receiveLength);
    state.lastReplySize = size;
    if (state.onQuery)
        state.onQuery(state.queries);
    const std::string m = mode();
    if (m == "no62") {
        std::memset(buffer, 0, size);
        buffer[0] = isc_info_truncated;
    } else if (m == "overrun") {
        putLine(buffer, size, "x");
        buffer[1] = static_cast<ISC_SCHAR>(0xFF);
        buffer[2] = static_cast<ISC_SCHAR>(0x7D); // 32255: past a 32000-byte buffer
    } else if (m == "noend") {
        putLine(buffer, size, "une ligne");
        buffer[3 + 9] = 'x';
    } else if (state.linesSent < lineCount()) {
        // The last line is gbak's own closing line, as a finished restore ends.
        ++state.linesSent;
        putLine(buffer, size,
                state.linesSent == lineCount() ? "gbak:finishing, closing, and going home"
                                               : "gbak: ligne " + std::to_string(state.linesSent));
    } else {
        putLine(buffer, size, "");
    }
    return 0;
}

ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** cursor) {
    const ISC_STATUS* entry = *cursor;
    if (entry[0] != 1 || entry[1] == 0)
        return 0;
    const char text[] = "fake client: I/O error.";
    std::strncpy(buffer, text, size);
    // One text only: the next call sees the end of the vector.
    static const ISC_STATUS end[] = {0, 0};
    *cursor = end;
    return static_cast<ISC_LONG>(std::strlen(buffer));
}

// What the tests read back.
int fake_fbclient_counts(int* attaches, int* detaches, int* queries) {
    *attaches = state.attaches;
    *detaches = state.detaches;
    *queries = state.queries;
    return 0;
}

int fake_fbclient_last_start(char* buffer, int size) {
    const int length = static_cast<int>(state.lastStart.size());
    if (length <= size)
        std::memcpy(buffer, state.lastStart.data(), state.lastStart.size());
    return length;
}

// The last query's send items, receive items (each at most `size` bytes, or
// not copied) and reply buffer size; -1 before any query.
int fake_fbclient_last_query(char* send, int* sendLength, char* receive, int* receiveLength,
                             int size) {
    *sendLength = static_cast<int>(state.lastSend.size());
    *receiveLength = static_cast<int>(state.lastReceive.size());
    if (*sendLength <= size)
        std::memcpy(send, state.lastSend.data(), state.lastSend.size());
    if (*receiveLength <= size)
        std::memcpy(receive, state.lastReceive.data(), state.lastReceive.size());
    return state.lastReplySize;
}

void fake_fbclient_reset() {
    state = State{};
}

// Called at every query with its number, before the reply is made.
void fake_fbclient_on_query(void (*callback)(int)) {
    state.onQuery = callback;
}
}
