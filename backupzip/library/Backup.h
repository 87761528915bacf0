#pragma once

// The compression library of SaveRestore (libBackup.so, Backup.dll).
// A .gbz file is one standard zstd stream with its content checksum, so the
// zstd command line opens it too. Paths are UTF-8. Both calls return 0 on
// success and non-zero on failure, whose reason BackupLastError gives; on
// failure `dest` is left as it was.

#if defined(_WIN32) && defined(BACKUP_BUILDING)
#define BACKUP_API __declspec(dllexport)
#elif defined(_WIN32)
#define BACKUP_API __declspec(dllimport)
#else
#define BACKUP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Compresses the file `source` into the file `dest`, replacing it; `dest` is
// on disk when Zip returns. `source` may be a named pipe: Zip then waits for
// its writer and compresses what comes until the writer closes it.
//
// Zip and UnZip write through a hidden scratch file beside `dest`, and on
// Linux first remove there the scratch files of this program that a killed
// run left. On Linux Zip's `dest` is its owner's alone (0600), or readable by
// its group too in a setgid folder (0640 under the umask).
BACKUP_API int Zip(const char* source, const char* dest);

// Restores the file `dest` from the compressed file `source`, replacing it.
// Any zstd stream is taken, with windows of up to 2 GiB (zstd --long=31),
// whose memory is taken as a frame asks for it: when it cannot be had, the
// reason is zstd's "Allocation error : not enough memory". A source that is
// empty, truncated, corrupted or not zstd is refused.
// Unlike Zip, UnZip returns before `dest` is on disk: it writes the working
// copy that is read at once and deleted, which needs no flush. On Linux that
// copy is 0640 whatever the umask: the database server's account reads it
// through the group class (the ACL mask, or the firebird group, that the
// working folder gives it).
BACKUP_API int UnZip(const char* source, const char* dest);

// Why the last Zip or UnZip called by this thread failed, in the words of its
// first failing call: the system's text for an error code ("No such file or
// directory", "No space left on device"), zstd's own text for a damaged
// source ("Restored data doesn't match checksum"). An empty text when that
// call succeeded or none was made. Each thread has its own; the text stays
// valid until this thread's next Zip or UnZip. English, UTF-8.
BACKUP_API const char* BackupLastError(void);

#ifdef __cplusplus
}
#endif
