// The console lines with which programming refuses a barcode, in one place so that the
// integrator tools that check formats before they are scanned report the very same reasons.
#pragma once

// Holds the console texts that the barcode handlers pass to one refusal step, which prints the
// text and then sounds the error beep. Token check results map onto some; failed command, mode,
// bracket, size or flag-saving steps pick the others.
constexpr char UnknownFirstCharacter[] = "\nMorvantic_QVD - Unknown format";
// Also answers a known command in the wrong state, such as "#END#" outside multi-code mode.
constexpr char UnknownCommand[] = "\r\n Morvantic_QVD - Unknown format.\r";
// The enabled flag in memory stays 1 even when this is printed.
constexpr char EnableNotSaved[] =
    "\r\nMorvantic_QVD - Failed to write Plug-in Enable information.\r";
constexpr char DisableNotSaved[] =
    "\r\nMorvantic_QVD - Failed to write Plug-in Disable information.\r";
constexpr char NotInProgrammingMode[] =
    "\r\n Morvantic_QVD - Plug-in is not in multi-code programming mode. \r";
constexpr char InProgrammingMode[] =
    "\r\n Morvantic_QVD - Plug-in is in multi-code programming mode. \r";
constexpr char NotEnabled[] = "\r\n Morvantic_QVD - Plug-in is not enabled.\r";
constexpr char ImproperFieldCode[] = "\r\n Morvantic_QVD - Improper field code\r";
constexpr char ImproperSeparator[] = "\r\n Morvantic_QVD - Improper separator field code\r";
constexpr char ImproperHeader[] = "\r\n Morvantic_QVD - Improper Header field code\r";
// Differs from the single-code text only in its capital F.
constexpr char NoFieldBeforeTokenBarcode[] = "Data Fields are not configured.\r";
constexpr char NoFieldBeforeSingleCode[] = "Data fields are not configured.\r";
constexpr char OptionNotAllowed[] = "Incorrect format option.\r";
constexpr char NotAProgrammingBarcode[] =
    "\r\n Morvantic_QVD - Not a valid Programming barcode. \r";
constexpr char BadBrackets[] =
    "\r\n Morvantic_QVD - Not a valid single code programming barcode. \r";
// With three-byte tokens and room for 166, the 167th leads here.
constexpr char TooManyTokens[] =
    "\r\n Morvantic_QVD - Configured string is exceeding the buffer size. \r";
