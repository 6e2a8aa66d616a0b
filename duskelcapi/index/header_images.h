// The byte images in which the index keeps a history file's parsed headers, and their
// conversion to and from the reader's header records.
#pragma once

#include "format/quvo_records.h"
#include "index/quvo_index.h"

namespace duskel {

// Layouts (all numbers big-endian, unused bytes 0):
// start header (32): version i32, start time f64, lead gap f64, time segment u32, history byte u32
// end header (40): back-offset i32, end time f64, trailing gap f64, message back-offset i32,
//                  end byte i32, batch back-offset i32
// history header (20): header value i32, identifier 6 bytes, header flag, base year u16, ticks
//                      per second
// group definition (32): point count u16, first and second interval (ms) f64, has-segment flag
// segment rest (104): byte 2, byte 10, time zone value u32, time zone flag, 4 extension bytes,
//                     ranges and scales (f64, f64, f32, f32) twice
// point entry (24): record type u16, number u16, class, point byte, value format, value offset f64
// point definition (88): two kept bytes, ainfo and binfo (32 each: f64, f64, f32, f32, bytes 24
//                        to 27, 4 more)
StartHeaderImage StartHeaderToImage(const QuvoStartHeader& header);
QuvoStartHeader StartHeaderFromImage(const StartHeaderImage& image);

EndHeaderImage EndHeaderToImage(const QuvoEndHeader& header);
QuvoEndHeader EndHeaderFromImage(const EndHeaderImage& image);

IndexHistoryHeader HistHeaderToIndex(const QuvoHistHeader& header);
QuvoHistHeader HistHeaderFromIndex(const IndexHistoryHeader& header);

IndexSegmentHeader GroupDefToIndex(const QuvoGroupDef& def);
// False when the stored points disagree with the stored point count.
bool GroupDefFromIndex(const IndexSegmentHeader& segment, QuvoGroupDef& def);

// A batch item of the reader as the index takes it, and back (the id is dropped).

}  // namespace duskel
