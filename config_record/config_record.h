// SPDX-License-Identifier: MIT
// ZQ312 configuration record: the one place that knows the record's bytes.
//
// Usage, in short (everything lives in namespace zq::record):
//
//   std::string error;
//   auto rec = ConfigRecord::FromImage(bytes, &error);   // chip reply or file contents; refuses a
//   if (!rec) report(error);                              // length word above 4064 or a short image
//   rec->layout();                                        // Layout::kCurrent (>= 4064) or kLegacy
//   rec->Image();                                         // exactly record_length bytes to send/save
//
// Fields are read and written through free functions that take the record:
//   general_section.h   MaxPowerHs/SetMaxPowerHs, VendorId, ProductId, RevisionText, I2cAddress
//   bit_fields.h        device_flags, gpio01_config, gpio2_config, aux_config: one accessor per
//                       field (GetFifoClock/SetFifoClock, ...), and LoadGeneralFlags /
//                       StoreGeneralFlags for the General Config page
//   strings.h           PutStringDescriptor / GetStringDescriptor (UTF-16, and UTF-8 forms)
//   buffer_allocation.h FifoAlloc, BurstAlloc, ChannelCount, ClearUnusedChannels, CheckAllocation,
//                       IsFifoTotalFull, AreBurstGroupsValid, BurstIndexToCode, ProposedAllocation
//   frame_tables.h      GetFrameRow/SetFrameRow, GetFormatHeader/SetFormatHeader, FormatTable,
//                       FpsToInterval, IntervalToFps, StoreFrameSection / LoadFrameSection
//   control_blocks.h    range fields (GetRange/SetRange), maps, StoreControlFlags / LoadControlFlags
//   layout.h            LayoutForLength and every layout-dependent offset
//   display_texts.h     the list texts every front end shows
//   record_json.h       RecordToJson / RecordFromJson, a lossless human-readable form
//   record_checks.h     AcceptChipRecord / AcceptRecordFile: is an image a record at all
//   record_file.h       configuration files in either format, checked whole, and their summary
//   frame_rate.h        frame rates with decimals and the intervals they stand for
//
// What a front end shows and edits goes through views: ViewGeneral / ApplyGeneral
// (general_edit.h), ViewChannel / ApplyChannel (channel_edit.h), ViewFrameSection /
// ApplyFrameSection (frame_edit.h), ViewRange / ApplyCameraSettings / ApplyProcessingSettings
// (control_edit.h). Apply checks the texts (field_checks.h) and writes only what differs from the
// record's own view, so a view applied unchanged keeps every byte.
//
// Setters return false when part of the field lies beyond record_length (possible only for legacy
// records shorter than 2768 bytes); such bytes are never touched. Channel, row, slot or index
// arguments outside their ranges throw std::out_of_range: they are programming errors, not data.
#pragma once

#include "config_record/bit_fields.h"
#include "config_record/buffer_allocation.h"
#include "config_record/channel_edit.h"
#include "config_record/control_edit.h"
#include "config_record/control_blocks.h"
#include "config_record/display_texts.h"
#include "config_record/field_checks.h"
#include "config_record/frame_edit.h"
#include "config_record/frame_rate.h"
#include "config_record/frame_tables.h"
#include "config_record/general_edit.h"
#include "config_record/general_section.h"
#include "config_record/layout.h"
#include "config_record/record.h"
#include "config_record/record_checks.h"
#include "config_record/record_diff.h"
#include "config_record/record_file.h"
#include "config_record/record_json.h"
#include "config_record/strings.h"
