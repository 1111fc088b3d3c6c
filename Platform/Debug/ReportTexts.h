// The texts the reports carry, kept packed in the image and put out only when a report is sent:
// the status names "%r" prints, the asserting files' names and the assertion texts
// (AssertionSite.h). They are one list of numbered texts, packed at compile time against a
// dictionary of the words and fragments they share (ReportTexts.cpp), and checked there to come
// back character for character.
#pragma once

#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugFormat.h"

// The texts by number: the status names in "%r" order (Success, the error codes 1 to 35, the
// warning codes 1 to 7), then the asserting files, then the assertion texts.
constexpr UINTN STATUS_ERROR_NAME_COUNT = 35;
constexpr UINTN STATUS_WARNING_NAME_COUNT = 7;
constexpr UINTN REPORT_TEXT_FIRST_FILE = 1 + STATUS_ERROR_NAME_COUNT + STATUS_WARNING_NAME_COUNT;
constexpr UINTN REPORT_TEXT_FIRST_ASSERTION =
    REPORT_TEXT_FIRST_FILE + EntryCount(ASSERTION_FILE_NAMES);

// A status assertion's site holds this text's number (Debug.h).
static_assert(NumberInList(ASSERTION_TEXTS, ZORVANE_STATUS_ASSERTION_TEXT) != 0,
              "ASSERTION_TEXTS holds the status assertion's text");

// Buffers that hold every file name and every assertion text with its NUL (checked where the
// texts are packed), so that a listed site's whole report fits the report buffer
// (AssertionReports.cpp).
constexpr UINTN REPORT_FILE_NAME_BUFFER_SIZE = 32;
constexpr UINTN REPORT_ASSERTION_TEXT_BUFFER_SIZE = 64;

// Puts text Number (nothing for an empty one, as the status codes without a name have).
void PutReportText(DebugTextWriter& Writer, UINTN Number);

// Writes text Number and a NUL into Buffer (cut to BufferSize - 1 characters) and returns Buffer.
const CHAR8* ReportTextInto(CHAR8* Buffer, UINTN BufferSize, UINTN Number);
