// Filling and freeing the public C records from what the client decoded. Everything a fill
// function allocates comes from this library's heap (malloc) and is released only by the
// matching free function here, which the duskel_free_* / duskel_release_* exports call.
//
// A fill function that fails (memory) leaves the caller's record exactly as it found it and
// frees whatever it had allocated.
#pragma once

#include "client/quvo_client.h"
#include "duskelcapi.h"
#include "protocol/message_text.h"
#include "protocol/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskel::records {

// NUL-terminated heap copies; null when memory runs out.
char16_t* HeapText(std::u16string_view text);
char* HeapNarrow(std::string_view text);

// duskel_get_group_info: history header, group definition, segment header and points.
bool FillGroupInfo(const GroupDescription& group, duskel_group_info& info);
void FreeGroupInfo(duskel_group_info& info);

// duskel_get_next_item(s): one sample time with its points, values and expanded messages. The
// point entries and all their values share one block (points first, values after them), so the
// block is released by freeing `points`. The block a thread freed last through FreeDataItem is
// kept for the next item that fits which that thread reads; the one it kept before, and the one
// it keeps when it ends, go on to whichever thread reads next. Blocks always come from malloc, so
// a block freed another way does no harm.

// What the item decoder keeps between items so that their storage is reused.
struct ItemScratch {
    std::vector<wire::MessageRecord> messages;
    std::vector<wire::BatchRecord> batches;  // decoded to check them; the C item has no batches
    // The items an in-process server hands over for one bulk request, before they are delivered.
    std::vector<duskel_data_item> taken;
    // Item blocks of earlier bulk requests taken for the current one; empty between requests.
    std::vector<void*> spare;
    // The recording interval (ms) of each item the last item request delivered, in order; 0
    // where it is not known (a reply over TCP carries none).
    std::vector<double> intervals;
};

// Decodes the item at the cursor straight into `out`: QUVO_OK; QUVO_ERR_MALFORMED when the bytes
// do not hold the whole item; QUVO_ERR_NO_MEMORY. `out` is written only on QUVO_OK.
int DecodeDataItem(wire::ReplyCursor& in, int serverVersion, const texts::PropertiesFile& texts,
                   ItemScratch& scratch, duskel_data_item& out);
// The same record from an item decoded into the protocol form.
bool FillDataItem(const wire::Item& item, const texts::PropertiesFile& texts, duskel_data_item& out);
void FreeDataItem(duskel_data_item& item);
// duskel_free_items: frees `count` items; their blocks are kept (up to 4 MB in all) for the items
// of later bulk requests.
void FreeDataItems(duskel_data_item* items, std::size_t count);

// duskel_get_next_item through `client`: the reply status, else as DecodeDataItem.
int GetNextDataItem(QuvoClient& client, const texts::PropertiesFile& texts, ItemScratch& scratch,
                    duskel_data_item& out);
// duskel_get_next_items through `client`: the items the reply holds whole go into the first
// elements of `items` (never more than `count`) and their number is returned; -1 when the request
// fails or memory runs out, converting nothing. Elements past the delivered ones are untouched.
int GetNextDataItems(QuvoClient& client, const texts::PropertiesFile& texts, ItemScratch& scratch,
                     duskel_data_item* items, std::uint16_t count);

// duskel_get_next_message: the ptime and the expanded text.
bool FillMessageItem(const wire::MessageRecord& message, const texts::PropertiesFile& texts,
                     duskel_message_item& out);
void FreeMessageItem(duskel_message_item& message);

// duskel_get_next_batch: kind 0 for a batch start (282, or 284 with its start flag 1), 1 for a
// batch end (283), 2 for a phase (286). Any other record succeeds and leaves `out` untouched.
bool FillBatchItem(const wire::BatchRecord& batch, duskel_batch_item& out);
void FreeBatchItem(duskel_batch_item& batch);

// 1 January 1970 00:00:00.000 plus the whole milliseconds of `ms`; false when it cannot be
// converted (before 1601, after 30827, not a number), leaving `st` alone.
bool SearchTimeToSystemTime(double ms, SYSTEMTIME& st);

// duskel_search_text: one hit; both clock times also as SYSTEMTIME.
bool FillSearchResult(const wire::SearchHit& hit, duskel_search_result& out);
void FreeSearchResult(duskel_search_result& hit);

// duskel_get_file_info: the path, both times and the file's size (-1 when it cannot be read;
// sizes beyond the 32-bit field are clamped).
bool FillFileInfo(const wire::FileEntry& file, duskel_file_info& out);
void FreeFileInfo(duskel_file_info& file);

// duskel_get_file_ends: one file that ends without a usable end header.
bool FillFileEnd(const wire::FileEndEntry& file, duskel_file_end& out);
void FreeFileEnd(duskel_file_end& file);

// duskel_get_bad_files: one file the reader passes over.
bool FillBadFile(const wire::BadFileEntry& file, duskel_bad_file& out);
void FreeBadFile(duskel_bad_file& file);

}  // namespace duskel::records
