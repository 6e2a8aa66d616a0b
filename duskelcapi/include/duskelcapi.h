// Public C API of duskelcapi: the records, enumerations, result codes and duskel_* functions.
//
// The direct history plug-in loads "duskelcapi.so" by file name and binds the functions by
// name, so the records below (field order and widths) are the whole contract between the two.
// Every text and array that a function stores into a record lives on this library's heap and
// is released only by the matching duskel_free_* / duskel_release_* function; the caller never
// frees it. A function that fails leaves the caller's record as it found it, and its free
// function must then not be called. Texts are NUL-terminated UTF-16 (char16_t), except folder
// and file names, which are narrow (UTF-8) texts.
//
// Threading: every function may be called from any thread. A handle is used by one thread at a
// time (the caller serialises the calls on one handle with a lock of its own when several threads
// share it), and it is not freed while another thread is inside a call on it; distinct handles
// may be used at the same time from distinct threads. The records a call fills belong to the
// calling thread until freed. Every request of the process passes one lock inside the library, so
// calls on distinct handles are safe but do not run in parallel. An open or read of a history file
// that does not end within a minute (a network share that stopped answering) is given up, so that
// it holds neither the call nor the lock for good: the file is one that cannot be read from then
// on (named among the files passed over), and later calls pass it over at once while that read
// still waits in the system. The library's own threads (the
// directory watch of each reading handle) never call back into the caller, except through the
// diagnostic sink below.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

#if defined(__GNUC__)
#define DUSKEL_API __attribute__((visibility("default")))
#else
#define DUSKEL_API
#endif

extern "C" {

// Result codes; also the status byte of every reply of the request protocol.
enum ENUM_QuvoMsg_Err : std::int32_t {
    QUVO_OK = 0,
    // Unknown handle (client side); text search: empty search text; instrument name: not found.
    QUVO_ERR_UNKNOWN_HANDLE = 1,
    // Unknown opcode or level, payload on a control request, re-read without a kept reply, text
    // search without an index, a call that needs a newer server.
    QUVO_ERR_BAD_REQUEST = 3,
    // No context list, unknown context on close, no index, negative conversion result.
    QUVO_ERR_NOT_FOUND = 4,
    // The TCP connection to the request server is gone.
    QUVO_ERR_CONNECTION_LOST = 5,
    // The reply buffer was too small and could not be grown.
    QUVO_ERR_REPLY_BUFFER = 6,
    // The reply is larger than the caller's reply buffer; reply bytes 4-6 give the size needed.
    // Resolved inside the transports; callers of the functions never see it.
    QUVO_ERR_REPLY_TOO_LARGE = 7,
    // Out of memory; also a text longer than 256 UTF-16 units.
    QUVO_ERR_NO_MEMORY = 8,
    // No usable read: no file set open, or the read position is not set.
    QUVO_ERR_NOT_POSITIONED = 16,
    // No more data backward, or nothing found (next message).
    QUVO_ERR_END_BACKWARD = 17,
    // No more data forward.
    QUVO_ERR_END_FORWARD = 18,
    // Malformed history data.
    QUVO_ERR_MALFORMED = 19,
    // Selecting a folder: its index of the history files could not be written for want of space
    // on the disk that holds the folder.
    QUVO_ERR_INDEX_NO_SPACE = 20,
    // Selecting a folder: its index could not be written because the folder or the index file is
    // read-only, or this user may not write there, and no folder of this user's could keep it
    // instead (a folder this user may only read has its index kept in the user's cache folder).
    QUVO_ERR_INDEX_NOT_WRITABLE = 21,
    // Selecting a folder, or opening a group with nothing read of it yet: the folder's listing,
    // its own status or a file's status did not answer within the read time limit (a network
    // share that stopped answering). It is asked again at the next call, which fails at once while
    // the call it held still waits in the system.
    QUVO_ERR_NO_ANSWER = 22,
};

// Trace mode, which is also the read mode of the samples: 5 delivers the largest and the smallest
// sample of each interval (two values per point); 0 reads messages or batches instead of samples;
// any other value one value per point, as a new handle reads (1).
enum duskel_trace_mode : std::int32_t {
    DUSKEL_TRACE_VALUES = 1,
    DUSKEL_TRACE_MINMAX = 5,
};

// Which messages met while an item is built are kept: 1 the newest 100, 2 the oldest one, 3 the
// newest one, any other value the last one met in reading order. 0 also keeps the sample reader
// from collecting messages at all.
enum duskel_message_mode : std::int32_t {
    DUSKEL_MESSAGES_OFF = 0,
    DUSKEL_MESSAGES_NEWEST_100 = 1,
    DUSKEL_MESSAGES_OLDEST = 2,
    DUSKEL_MESSAGES_NEWEST = 3,
    DUSKEL_MESSAGES_LAST_MET = 4,
};

// 1 reads forward in time; any other value backward.
enum duskel_direction : std::int32_t {
    DUSKEL_BACKWARD = 0,
    DUSKEL_FORWARD = 1,
};

// Matching rule of duskel_ptime_from_time: 1 takes the first matching position; any other value
// the last one.
enum duskel_time_search : std::int32_t {
    DUSKEL_TIME_SEARCH_ANY = 0,
    DUSKEL_TIME_SEARCH_FIRST = 1,
};

// One instrument identity, as the index keeps it per history file. An instrument number is the
// inst1 of an instrument whose inst2 is -1 (24 bits on the wire).
struct duskel_instr {
    std::int32_t inst1;
    std::int32_t inst2;  // -1 when the instrument has only one identifier
    std::uint8_t procr;  // processor letter code of the file name
    std::uint8_t redundancy;  // redundancy letter code of the file name
};

// One point of the open group (element of duskel_group_info.points).
struct duskel_point_info {
    std::int32_t ptno;
    std::int32_t pt_class;
    std::int32_t pt_byte;
    char16_t* descriptor;
    char16_t* units;
    char16_t* active;
    char16_t* inactive;
    std::int32_t other_byte1;
    std::int32_t other_byte2;
    std::int32_t num_alarmtypes;
    std::int32_t* alarmtypes;  // null when num_alarmtypes is 0
    double ainfo_low;
    double ainfo_high;
    float ainfo_scale_low;
    float ainfo_scale_high;
    std::uint8_t ainfo_bytes[4];  // info block bytes 24, 25, 26, 27
    double binfo_low;
    double binfo_high;
    float binfo_scale_low;
    float binfo_scale_high;
    std::uint8_t binfo_bytes[4];
};

// The group that the handle has open. Without a segment header the seven group texts stay null
// and the numbers from tz_value on keep the defaults noted below.
struct duskel_group_info {
    std::int32_t header_value;
    std::uint8_t identifier[6];
    std::int32_t header_flag;
    std::int32_t base_year;  // year whose 1 January 00:00 is time 0 of the group's clock times
    std::int32_t num_points;  // limited by the point limit of duskel_open
    duskel_point_info* points;
    std::int32_t alarmtypes_total;
    double interval1;  // ms
    double interval2;  // ms
    char16_t* instrument;
    char16_t* groupname;
    char16_t* language;
    char16_t* country;
    char16_t* tzid;
    std::int32_t tz_value;  // default 0
    char16_t* tzdststart;
    char16_t* tzdstend;
    std::uint8_t tz_flag;  // default 0
    std::int32_t ext_byte1;  // default 1
    std::int32_t ext_byte2;  // default 10
    std::int32_t ext_byte3;  // default 1
    std::int32_t ext_byte4;  // default 1
    double range1_low;  // default 0.0
    double range1_high;  // default 1.0
    float scale1_low;  // default 0.0
    float scale1_high;  // default 100.0
    double range2_low;  // default 0.0
    double range2_high;  // default 1.0
    float scale2_low;  // default 0.0
    float scale2_high;  // default 100.0
};

// One value of a point of an item. In minimum/maximum mode index 0 is the largest and index 1
// the smallest sample of the interval. status 0 is a good value.
struct duskel_item_value {
    double value;
    std::int32_t status_changes;  // non-zero status bytes met within the item; 0 when compact
    std::uint8_t status;
};

// One point of an item.
struct duskel_item_point {
    std::int32_t toggles1;  // changes of each of the point's three status bits; 0 when compact
    std::int32_t toggles2;
    std::int32_t toggles3;
    std::uint8_t status_bit1;
    std::uint8_t status_bit2;
    std::uint8_t status_bit3;
    std::uint8_t num_values;
    duskel_item_value* values;
};

// One message met while the item was built.
struct duskel_item_message {
    double ptime;
    std::int32_t category;
    char16_t* text;  // expanded message text
};

// One sample time of the open group. ptime is in milliseconds of the history's time line.
struct duskel_data_item {
    double ptime;
    double ptime_end;  // the later end of the span the item covers
    std::uint8_t history_byte;
    std::int32_t samples;
    std::int32_t segment_changes;
    std::int32_t slice_changes;
    std::int32_t slice_gaps;
    std::int32_t layout_changes;
    std::int32_t breaks;
    std::uint8_t break_flag;
    std::uint8_t set_start_flag;
    std::uint8_t set_end_flag;
    std::uint16_t num_points;
    duskel_item_point* points;
    std::int32_t num_messages;
    duskel_item_message* messages;
};

struct duskel_message_item {
    double ptime;
    char16_t* text;  // expanded message text
};

// kind 0 batch start (record 282, or 284 with its start flag 1), 1 batch end (283), 2 phase (286).
struct duskel_batch_item {
    std::int32_t kind;
    double ptime;
    char16_t* actionedby;  // kinds 0 and 1
    std::int32_t num_fields;  // kind 0
    char16_t** field_descs;
    char16_t** field_values;
    std::int32_t phase_no;  // kind 2
    char16_t* phase_name;
    char16_t* phase_actionedby;
};

// One hit of duskel_search_text.
struct duskel_search_result {
    std::int32_t hit_word;
    std::int32_t inst1;
    std::int32_t inst2;
    std::uint8_t procr;
    std::uint8_t redundancy;
    std::int32_t groupno;
    double ptime;
    double clock_time;  // ms since 1 January 1970
    SYSTEMTIME clock_time_st;
    double end_ptime;  // 0 when there is no next batch boundary
    double end_clock_time;
    SYSTEMTIME end_clock_time_st;
    char16_t* actionedby;
    char16_t* fielddesc;
    char16_t* fielddata;
    char16_t* end_actionedby;
    char16_t* instrument;
    char16_t* groupname;
};

struct duskel_file_info {
    char* path;
    double start;  // ms
    double end;  // ms
    std::int32_t size;  // file size; -1 when it cannot be read
};

// A history file of the open group whose recording ends without a usable end header: its
// recorder was still writing it, or it was cut short (a power cut, a copy cut off). Times are ms
// on the history's time line, as in duskel_file_info.
struct duskel_file_end {
    char* path;
    double start;
    double end;  // the last reading the file holds
    double next_start;  // start of the next file that holds data; 0 when this one is the newest
    std::int32_t dropped;  // bytes of a half-written end (a block or reading record) left unread
    std::uint8_t newest;  // 1 when no later file of the group holds data
};

// Why the reader passes over a history file of the open group.
enum duskel_file_fault : std::int32_t {
    DUSKEL_FILE_EMPTY = 1,       // no readings in it: empty, or cut before its first reading
    DUSKEL_FILE_MALFORMED = 2,   // its headers or data are not those of a history file
    DUSKEL_FILE_UNOPENABLE = 3,  // it cannot be opened (its permissions, a read error)
    DUSKEL_FILE_NO_ANSWER = 4,   // its open or a read did not answer within the read time limit
};

// A history file of the open group the reader passes over. Times are ms on the history's time
// line, as in duskel_file_info.
struct duskel_bad_file {
    char* path;
    double after;  // the last reading of a file before it; 0 when none comes before it
    double next_start;  // start of the next file that holds data; 0 when none follows it
    std::int32_t fault;  // a duskel_file_fault
};

// Handles. A null address gives an in-process handle; otherwise a TCP client to port 50010 of
// that IPv4 address. Returns null only when memory runs out.
DUSKEL_API void* duskel_new_duskel(const char* address);
DUSKEL_API int duskel_free_duskel(void* handle);

// Folder, instrument and group selection.
DUSKEL_API int duskel_set_directory(void* handle, const char* dir);
DUSKEL_API int duskel_set_instrument(void* handle, duskel_instr* instr);
DUSKEL_API int duskel_set_instrument_number(void* handle, unsigned int number);
DUSKEL_API int duskel_get_instrument_numbers(void* handle, unsigned int* numbers, int max);
DUSKEL_API int duskel_get_instruments(void* handle, duskel_instr* instrs, int max);
DUSKEL_API int duskel_get_instrument_name(void* handle, unsigned int number, char16_t* name, int size);
DUSKEL_API int duskel_get_group_numbers(void* handle, unsigned char* groups, int max);

// Opening and reading modes.
DUSKEL_API int duskel_open(void* handle, int group, unsigned char start_suspended, int max_points, int options);
DUSKEL_API int duskel_open_for_messages(void* handle, int group);
DUSKEL_API int duskel_open_for_batches(void* handle, int group);
DUSKEL_API int duskel_close(void* handle);
DUSKEL_API int duskel_suspend(void* handle);
DUSKEL_API int duskel_resume(void* handle);
DUSKEL_API int duskel_set_direction(void* handle, duskel_direction dir);
DUSKEL_API int duskel_set_interval(void* handle, double interval);
DUSKEL_API int duskel_set_trace_mode(void* handle, duskel_trace_mode mode);
DUSKEL_API int duskel_set_message_mode(void* handle, duskel_message_mode mode);
DUSKEL_API int duskel_set_message_filter(void* handle, unsigned int filter);
DUSKEL_API int duskel_get_group_info(void* handle, duskel_group_info* info);
DUSKEL_API void duskel_free_group_info(void* handle, duskel_group_info* info);

// Positions and times.
DUSKEL_API int duskel_set_ptime(void* handle, double ptime, int* segments);
DUSKEL_API int duskel_set_ptime_earliest(void* handle, double* ptime);
DUSKEL_API int duskel_set_ptime_latest(void* handle, double* ptime);
DUSKEL_API int duskel_get_ptime(void* handle, double* ptime);
DUSKEL_API int duskel_get_ptime_earliest(void* handle, double* ptime);
DUSKEL_API int duskel_get_ptime_earliest_same_num_points(void* handle, double* ptime);
DUSKEL_API int duskel_get_ptime_latest(void* handle, double* ptime);
DUSKEL_API int duskel_next_segment(void* handle);
DUSKEL_API double duskel_time_from_ptime(void* handle, double ptime);
DUSKEL_API int duskel_ptime_from_time(void* handle, double time, double limit, duskel_time_search mode,
                                      double* ptime, double* found_time);
DUSKEL_API int duskel_ptimes_from_time(void* handle, double time, int max, int* count, double* ptimes);
DUSKEL_API unsigned char duskel_time_to_systemtime(void* handle, double time, SYSTEMTIME* st, int default_year);
DUSKEL_API double duskel_systemtime_to_time(void* handle, const SYSTEMTIME* st, int default_year);
DUSKEL_API unsigned char __duskel_search_time_to_systemtime(double ms, SYSTEMTIME* st);

// Reading.
DUSKEL_API int duskel_get_next_item(void* handle, duskel_data_item* item);
DUSKEL_API void duskel_free_item(void* handle, duskel_data_item* item);
DUSKEL_API int duskel_get_next_items(void* handle, duskel_data_item* items, int count);
DUSKEL_API void duskel_free_items(void* handle, duskel_data_item* items, int count);
// The recording interval (ms) each item of the handle's last duskel_get_next_item or
// duskel_get_next_items came at, as its history file records it, read forward: a pause opens a
// block whose first sample comes late, and that sample has the interval the recorder kept, not
// the pause. 0 where it is not known: read backward, or through a request server over TCP (the
// request protocol has no field for it). Stores min(count, max) values in order and returns the
// count of items of that call (0 after a call that delivered none); -1 for an unknown handle.
// The item record stays as it is, so that callers built against it keep their layout.
DUSKEL_API int duskel_get_item_intervals(void* handle, double* intervals, int max);
DUSKEL_API int duskel_get_next_message(void* handle, duskel_message_item* msg, double limit);
DUSKEL_API void duskel_free_message(void* handle, duskel_message_item* msg);
DUSKEL_API int duskel_get_next_batch(void* handle, duskel_batch_item* batch, double limit);
DUSKEL_API void duskel_free_batch(void* handle, duskel_batch_item* batch);

// Files and text search.
DUSKEL_API int duskel_get_file_info(void* handle, double from, double to, int max, duskel_file_info* files);
DUSKEL_API void duskel_release_file_info(void* handle, int count, duskel_file_info* files);
// The files whose last reading lies in from..to and that end without a usable end header, in
// time order: the count (may exceed max), the first min(count, max) stored; -1 when the request
// fails (a server that does not know it); 0 for an unknown handle.
DUSKEL_API int duskel_get_file_ends(void* handle, double from, double to, int max, duskel_file_end* files);
DUSKEL_API void duskel_release_file_ends(void* handle, int count, duskel_file_end* files);
// The files of the open group the reader passes over, in set order: the count (may exceed max),
// the first min(count, max) stored; -1 when the request fails (a server that does not know it);
// 0 for an unknown handle.
DUSKEL_API int duskel_get_bad_files(void* handle, int max, duskel_bad_file* files);
DUSKEL_API void duskel_release_bad_files(void* handle, int count, duskel_bad_file* files);
DUSKEL_API int duskel_search_text(void* handle, unsigned int mode, const char16_t* text, duskel_search_result* hits,
                                  int offset, int max);
DUSKEL_API void duskel_free_search_results(void* handle, int count, duskel_search_result* hits);

// Diagnostics: one line per call ("QUVO ..." with its newline, NUL-terminated), from any thread
// and possibly from several at once. The process's diagnostic sink (standard error unless the
// program redirects it) receives them until a sink is installed here; null restores it. The
// library never writes to standard output.
typedef void (*duskel_diagnostic_sink)(const char* line);
DUSKEL_API void duskel_set_diagnostic_sink(duskel_diagnostic_sink sink);

// Waits for another process: every update of a history folder's index runs under a lock file
// beside the index ("quvoindex.lock"), so that processes indexing the same folder take turns; a
// request waits for it at most 300000 ms. The observer is told of such waits of in-process
// requests, on the waiting thread: `waiting` 1 when a wait begins and again every few tenths of a
// second while it lasts, with the folder; a nonzero answer ends the wait at once, as its time-out
// does (the folder is then read without its index, or not refreshed this time). 0 once when the
// wait has ended. Set by the program, typically once at its start; null: waits are told to no one.
typedef int (*duskel_wait_observer)(const char* folder, int waiting, void* context);
DUSKEL_API void duskel_set_wait_observer(duskel_wait_observer observer, void* context);
// The same for the requests the calling thread makes from now on, on any handle, in place of the
// observer above: several callers, each waiting on a thread of its own, are each told of their
// own waits alone. Null gives the thread back to the observer above. A caller sets it around its
// own calls and sets null after them.
DUSKEL_API void duskel_set_thread_wait_observer(duskel_wait_observer observer, void* context);
// Added after the observers above: an earlier library does not export it, and a caller that
// loads the library by name does without. Asked by an observer told 0 (on the waiting thread):
// 1 when that wait ended at its bound while another process still held the folder's index lock,
// and then what holds it in `holder` ("process 1234, name"; empty when the system does not tell),
// NUL-terminated and cut to `size` bytes; 0 when the wait ended otherwise.
DUSKEL_API int duskel_get_wait_holder(char* holder, int size);

}  // extern "C"
