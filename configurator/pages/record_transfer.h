// SPDX-License-Identifier: MIT
// The operations that move the record between the chip, files and every page of the main sheet.
//
// The active record (RecordStore) is what was last read, loaded, written or saved; the pages show
// it with the user's edits on top. Writing and saving gather the pages into a copy of it, run
// every check, and only then send or save the copy, which becomes the active record: a value that
// a page refuses stops the whole operation and nothing is written. Reading and loading replace
// the active record as a whole, and only with a record that passed its checks.
#pragma once

#include <QString>
#include <optional>

#include "config_record/record.h"

class ConfigSheet;
class QWidget;
struct PageProblem;

// Gathers, checks and writes the record to the chip; a record of the other layout than the chip's
// is written only after asking. 0, or 1 when there is no main sheet or the device cannot be
// opened (the caller reports that; every other outcome is reported here).
int WriteToDevice(QWidget *owner);
// Reads the chip's record and shows it on every page. 0 or 1.
int ReadFromDevice();
// Gathers and checks the record and saves it to `path`. 0 or 1; reported here.
int SaveToFile(QWidget *owner, const QString &path);
// Loads the record in `path` and shows it. 0 or 1; a refused file is reported here.
int ReadFromFile(QWidget *owner, const QString &path);
// Save To File with the command line's output name, or the file the user picks. 0 when saved.
int SaveInteractively(QWidget *owner);
bool IsCurrentLayout();

// Why the last device operation failed, naming the device: for the detail of a message box.
QString LastDeviceProblem();

// The record the pages show: the active record with every page's values stored into it, or
// nothing (and the first value a page refused) when one cannot be stored.
std::optional<zq::record::ConfigRecord> GatherRecord(ConfigSheet &sheet, std::optional<PageProblem> *problem);

// True when the pages show something other than the active record.
bool HasUnsavedEdits();
// Before something replaces what the pages show: true when nothing would be lost, or when the
// user chose to save (and the save worked) or to discard; false to leave everything as it is.
bool MayReplaceEdits(QWidget *owner, const QString &caption);
// Sets the main window's modified mark from HasUnsavedEdits.
void UpdateModifiedMark();
// Keeps the main window's modified mark up to date with every edit and makes closing the
// window ask before edits are lost.
void InstallEditGuards(ConfigSheet &sheet);
