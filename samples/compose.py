#!/usr/bin/env python3
"""Composes the sample vehicle barcodes, so that no directory offset is counted by hand.

A barcode is the 19-character header ("@", the data element separator LF, the record
separator RS, the segment terminator CR, "AAMVA", the six-digit issuer identification number,
the two-digit version and the two-digit number of subfiles), one 10-character designator per
subfile (its type, then its offset and length as four digits each) and the subfiles, each its
type, its elements separated by LF, and CR at the end.

Run it from anywhere; it rewrites the .barcode files beside it:  python3 samples/compose.py
"""

from pathlib import Path

ELEMENT_SEPARATOR = "\n"
RECORD_SEPARATOR = "\x1e"
SEGMENT_TERMINATOR = "\r"


def subfile(kind, elements):
    return kind + ELEMENT_SEPARATOR.join(ident + value for ident, value in elements) + SEGMENT_TERMINATOR


def compose(iin, version, subfiles):
    header = ("@" + ELEMENT_SEPARATOR + RECORD_SEPARATOR + SEGMENT_TERMINATOR + "AAMVA" + iin +
              version + "%02d" % len(subfiles))
    assert len(header) == 19
    bodies = [subfile(kind, elements) for kind, elements in subfiles]
    offset = len(header) + 10 * len(subfiles)
    directory = ""
    for (kind, _), body in zip(subfiles, bodies):
        assert offset <= 9999 and len(body) <= 500
        directory += kind + "%04d%04d" % (offset, len(body))
        offset += len(body)
    return header + directory + "".join(bodies)


# Element values, by subfile. Dates are YYYYMMDD, jurisdictions a country prefix and a
# two-letter code, names and addresses parts separated by "@".
TITLE = ("TD", [
    ("TAC", "USIL"),               # title jurisdiction
    ("TAA", "T24075318862"),       # title number
    ("TAV", "20240315"),           # title issue date
    ("VAL", "2019"),               # model year
    ("VAK", "TOYT"),               # make
    ("VAD", "4T1B11HK5KU852936"),  # vehicle identification number
    ("TAF", "28093 MI"),           # odometer reading
    ("TAU", "20190621"),           # previous title date
    ("NAA", "RIVERA@ANA@M"),       # owner's name
    ("NAR", "1420 W ADDISON ST"),
    ("NAT", "CHICAGO"),
    ("NAU", "USIL"),
    ("NAV", "60613"),
    ("TPJ", "USWI"),               # previous title jurisdiction
    ("TAW", "U"),                  # new or used
    ("VAO", "4D"),                 # body style
    ("VAM", "CAMRY"),
])

REGISTRATION = ("RG", [
    ("RBB", "20250930"),           # registration expiry
    ("RAG", "20240918"),           # registration issue date
    ("RAM", "DK48219"),            # plate number
    ("RBD", "RIVERA@ANA@M"),       # registrant
    ("RBI", "1420 W ADDISON ST"),
    ("RBK", "CHICAGO"),
    ("RBL", "USIL"),
    ("RBM", "60613"),
    ("VAD", "4T1B11HK5KU852936"),
    ("VAK", "TOYT"),
    ("VAL", "2019"),
    ("VAO", "4D"),
    ("RBT", "20240918"),
    ("RBU", "X4417206"),           # sticker number
    ("VAT", "3310 LB"),
    ("VAM", "CAMRY"),
])

MOTOR_CAB_CARD = ("MC", [
    ("MAN", "IL40071"),            # carrier number
    ("MAA", "LAKESHORE FREIGHT LLC"),
    ("MAK", "SPRINGFIELD"),
    ("MAL", "62701"),
    ("MAI", "USIL"),
    ("MAO", "20250331"),
])

MC_REGISTRANT = ("IR", [
    ("RBC", "LAKESHORE FREIGHT LLC"),
    ("RBI", "2200 S HALSTED ST"),
    ("RBK", "CHICAGO"),
    ("RBL", "USIL"),
    ("RBM", "60608"),
    ("VAD", "1FUJGLDR7CLBP8834"),
    ("VAL", "2012"),
    ("VAK", "FRHT"),
    ("VBC", "3"),                  # axles
    ("RAP", "80000 LB"),
    ("RBT", "20240101"),
    ("RAM", "P887213"),
    ("VAT", "33000 LB"),
])

VEHICLE_SAFETY = ("VS", [
    ("ISN", "IS2024-00417"),       # inspection sticker number
    ("VAK", "TOYT"),
    ("VAL", "2019"),
    ("VAO", "4D"),
    ("ORI", "45210 KM"),           # odometer reading
    ("IAN", "QUICK LANE@3150 N CLARK ST@CHICAGO@USIL@60657"),
    ("IPD", "20240812"),           # inspection date
    ("INC", "IL12345678"),
    ("INP", "PI99887766"),
])

OWNER = ("OW", [
    ("NAA", "RIVERA@ANA@M"),
    ("NAB", "RIVERA"),
    ("NAC", "ANA"),
    ("NAD", "M"),
    ("NAE", "OKAFOR@DANIEL@C"),
    ("NAR", "1420 W ADDISON ST"),
    ("NAT", "CHICAGO"),
    ("NAU", "USIL"),
    ("NAV", "60613"),
])

VEHICLE = ("VH", [
    ("VAD", "4T1B11HK5KU852936"),
    ("VAK", "TOYT"),
    ("VAL", "2019"),
    ("VAM", "CAMRY"),
    ("VAO", "4D"),
    ("VAP", "SIL"),                # colour
    ("VAQ", "1485 KG"),            # weight
    ("VAC", "A"),                  # transmission
    ("VAE", "2487"),               # engine displacement, cm3
    ("VAN", "G"),                  # fuel
    ("VAG", "20181102"),           # date of manufacture
    ("VBB", "AU"),                 # vehicle use
])

SAMPLES = {
    # A registration: the registration and vehicle subfiles.
    "registration.barcode": compose("636035", "01", [REGISTRATION, VEHICLE]),
    # A title.
    "title.barcode": compose("636035", "01", [TITLE]),
    # Every known subfile, in the catalogue's order.
    "all-subfiles.barcode": compose("636035", "01", [
        TITLE, REGISTRATION, MOTOR_CAB_CARD, MC_REGISTRANT, VEHICLE_SAFETY, OWNER, VEHICLE]),
}

if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    for name, barcode in SAMPLES.items():
        (here / name).write_bytes(barcode.encode("ascii"))
        print("%-22s %4d bytes" % (name, len(barcode)))
