# help2man sets each indented line of a program's --help as a paragraph of its own (.IP), which
# troff fills, hyphenates and, for a long JSON line without blanks, cannot fit. An indented line
# that shows JSON (it starts with { or ") and the ones that continue it are set as the --help
# shows them instead: unfilled, unhyphenated and unbroken.
$0 == ".IP" { pending = 1; next }
pending {
  pending = 0
  if ($0 ~ /^[{"]/) {
    if (!literal) {
      print ".PP"
      print ".nf"
      literal = 1
      print "  " $0
    } else {
      print "   " $0
    }
    next
  }
  if (literal) {
    print ".fi"
    literal = 0
  }
  print ".IP"
}
literal {
  print ".fi"
  literal = 0
}
{ print }
