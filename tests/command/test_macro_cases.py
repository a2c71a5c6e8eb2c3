#!/usr/bin/env python3
"""Macros run as written: a table of cases, each a set of macro files and
the lines typed, with what the program prints after its first prompt (the prompts of the
later lines included) compared whole.

    test_macro_cases.py KEB KEBAUX

A block belongs to the macro that opened it: ENDDO, ENDIF, ELSE and BREAK
of a called macro find no block of their own and stop it, and the
caller's loop and IF go on as written. A loop over the variable of the
loop around it leaves each its own value. Lines longer than a line may be
are refused, at the prompt and in a file, never run cut. A failure names
the macro and the number of its line. Loops open past ten and macros
nested past the variable lists are refused with their own numbers; a line
whose command word came from a reference is not run by the shell when a
$ word in it was asked for. Text a reference puts in is data: a quote
character in it is no quote. DO WILD runs every name it finds, or no pass.
A macro runs the text its file held when it began. The end of the input
ends a $RUN block typed at $TERMINAL and the program, and no temporary
file is left in any case.
"""
import os
import shutil
import subprocess
import sys
import tempfile

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

LONG = "setbb a " + "x" * 992 + " last 2"  # its 1001st character is a blank

# Ten thousand empty files for DO WILD, and one more whose name is too long.
WILDFILES = {"n%05d.keb" % i: "" for i in range(10000)}
WILDLOOP = "setbb n 0\ndo f wild n*.keb\nsetbb n (integer (add %n% 1))\nenddo\nmessage '%n% $f$'\n"

# A macro of more than 64 KB whose first line puts another file in its
# place: the lines of the other file must never run.
BIGM = "cp newm bigm\n" + "".join("* the first file, line %05d\n" % i for i in range(4000)) + "message 'first file ends'\n"
NEWM = "".join("message 'other file %05d'\n" % i for i in range(4000))

CASES = [
    ("ENDDO of a called macro closes no loop of its caller",
     {"endout": "do x list a b c\nmacro endin\nmessage 'body $x$'\nenddo\nmessage after\n",
      "endin": "enddo\n"},
     ["macro endout"],
     """<BEL> ERROR 1036: No loop is open for ENDDO
<BEL> ERROR 1016: Error in macro endin, line 1
 Command line is: enddo
<BEL> ERROR 1016: Error in macro endout, line 2
 Command line is: macro endin
"""),
    ("a called macro that opens and closes its own loop leaves the caller's alone",
     {"outer": "do x list a b\nmacro inner\nmessage 'outer $x$'\nenddo\n",
      "inner": "do x list 1 2\nmessage 'inner $x$'\nenddo\n"},
     ["macro outer"],
     """ inner 1
 inner 2
 outer a
 inner 1
 inner 2
 outer b
"""),
    ("ENDIF and ELSE of a called macro close no IF of its caller",
     {"ifout": "if 1 eq 1\nmacro ifin\nmessage 'in if'\nendif\n", "ifin": "endif\n",
      "elseout": "if 1 eq 1\nmacro elsein\nendif\n", "elsein": "else\n"},
     ["macro ifout", "macro elseout"],
     """<BEL> ERROR 1035: No IF block is open for ENDIF
<BEL> ERROR 1016: Error in macro ifin, line 1
 Command line is: endif
<BEL> ERROR 1016: Error in macro ifout, line 2
 Command line is: macro ifin
KEB> <BEL> ERROR 1035: No IF block is open for ELSE
<BEL> ERROR 1016: Error in macro elsein, line 1
 Command line is: else
<BEL> ERROR 1016: Error in macro elseout, line 2
 Command line is: macro elsein
"""),
    ("BREAK of a called macro leaves no loop of its caller",
     {"brout": "do y list 1 2\nmacro brin\nenddo\n", "brin": "break\n"},
     ["macro brout"],
     """<BEL> ERROR 1036: No loop is open for BREAK
<BEL> ERROR 1016: Error in macro brin, line 1
 Command line is: break
<BEL> ERROR 1016: Error in macro brout, line 2
 Command line is: macro brin
"""),
    ("nested loops over one variable each keep their value",
     {"same": "do x list a b\ndo x list 1 2\nmessage '$x$'\nenddo\nmessage '$x$'\nenddo\n",
      "samebreak": "do x from 7 to 8\ndo x list p q\nbreak\nenddo\nmessage '$x$'\nenddo\n"},
     ["macro same", "macro samebreak"],
     """ 1
 2
 a
 1
 2
 b
KEB>  7
 8
"""),
    ("a DO FROM loop of 1000 passes runs",
     {"count": "setbb n 0\ndo i from 1 to 1000\nsetbb n (integer (add %n% 1))\nenddo\nmessage '%n% $i$'\n"},
     ["macro count"],
     """ 1000 1000
"""),
    ("a line too long is refused at the prompt, never run cut",
     {},
     [LONG, "getbb a last keberror numerror"],
     """<BEL> ERROR 1048: Line too long, not run; limit is 1000 characters
KEB>  a = UNDEFINED
 last = UNDEFINED
 keberror = TRUE
 numerror = 1048
"""),
    ("a line too long in a macro file is refused and stops the macro",
     {"long": "setbb before 1\n" + "setbb a " + "x" * 994 + " last 2\nsetbb after 1\n"},
     ["macro long", "getbb before a last after"],
     """<BEL> ERROR 1048: Line too long, not run; limit is 1001 characters
<BEL> ERROR 1016: Error in macro long, line 2
 Command line is: setbb a xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ...
KEB>  before = 1
 a = UNDEFINED
 last = UNDEFINED
 after = UNDEFINED
"""),
    ("a substitution that fails in a called macro names that macro and line",
     {"subout": "message one\nmacro subin\n", "subin": "message two\nmessage %nosuchvar%\n"},
     ["macro subout"],
     """ one
 two
<BEL> ERROR 1201: Variable not found: blackboard NOSUCHVAR
<BEL> ERROR 1016: Error in macro subin, line 2
 Command line is: message %nosuchvar%
<BEL> ERROR 1016: Error in macro subout, line 2
 Command line is: macro subin
"""),
    ("escaped marks stand for themselves in words and macro arguments",
     {"pp": "message '1=[$1$] 2=[$2$]'\n"},
     ["message c@%d e@&f", "macro pp c@%d tail", "setbb v1 c@%d v2 ok", "getbb v1 v2"],
     """ c%d
 e&f
KEB>  1=[c%d] 2=[tail]
KEB> KEB>  v1 = c%d
 v2 = ok
"""),
    ("a refused WRITE leaves the form of the next WRITE as it was",
     {},
     ["funcgen impulse npts 3", "write alpha fmt 5 x.txt", "write y.k", "read y.k", "listhdr npts"],
     """KEB> <BEL> ERROR 1312: Number of output names differs from number of files: 6 1
KEB> KEB> KEB>   
  
  FILE: y.k - 1
 ---------
  
     npts = 3
"""),
    ("a loop past ten open at once is refused with its limit",
     {"loops": "".join(" " * i + "do v%d list a\n" % i for i in range(11)) + "message deep\n"
      + "".join(" " * i + "enddo\n" for i in reversed(range(11)))},
     ["macro loops", "getbb numerror"],
     """<BEL> ERROR 1047: Too many loops open at once, in this macro and the macros that called it; limit is 10
<BEL> ERROR 1016: Error in macro loops, line 11
 Command line is:           do v10 list a
KEB>  numerror = 1016
"""),
    ("a macro that calls itself stops at the last variable list, each level named",
     {"rec": "macro rec\n"},
     ["macro rec", "getbb numerror"],
     "<BEL> ERROR 1049: Macros nested too deep; each running macro holds one of the program's 400 variable"
     " lists, and none was left for the macro at level 400 (rec)\n"
     + "<BEL> ERROR 1016: Error in macro rec, line 1\n Command line is: macro rec\n" * 399
     + "KEB>  numerror = 1016\n"),
    ("a value holding quote characters is data, at the prompt and in a macro",
     {"pq": "message '%y% done'\nsetbb u %y% v 1\nsetbb w &1,kstnm& x 2\nmessage $1$ end\n"},
     ["setbb y 50@%", "message %y% done", "setbb u %y% v 1", "getbb u v", "funcgen impulse npts 3",
      "chnhdr kstnm 'a@%b'", "setbb w &1,kstnm& x 2", "getbb w x", "setbb q \"it's\"", "setbb r %q% s 3",
      "getbb r s", "setbb u 0 v 0 w 0 x 0", "macro pq 7@&8", "getbb u v w x keberror"],
     """KEB>  50%
 done
KEB> KEB>  u = 50%
 v = 1
KEB> KEB> KEB> KEB>  w = a%b
 x = 2
KEB> KEB> KEB>  r = it's
 s = 3
KEB> KEB>  50% done
 7&8
 end
KEB>  u = 50%
 v = 1
 w = a%b
 x = 2
 keberror = FALSE
"""),
    ("DO WILD runs a pass for each of ten thousand names",
     dict(WILDFILES, wild=WILDLOOP),
     ["macro wild", "getbb keberror"],
     """ 10000 n09999.keb
KEB>  keberror = FALSE
"""),
    ("DO WILD that would lose a name runs no pass, naming it and the limit",
     {"n" + "x" * 130 + ".keb": "", "n1.keb": "", "wild": WILDLOOP},
     ["macro wild", "getbb n numerror"],
     "<BEL> ERROR  916: Path name too long: n" + "x" * 130 + ".keb (a name holds at most 128 characters)\n"
     + "<BEL> ERROR 1016: Error in macro wild, line 2\n Command line is: do f wild n*.keb\n"
     + "KEB>  n = 0\n numerror = 1016\n"),
    ("a macro that puts another file in its own place runs on with its own text",
     {"bigm": BIGM, "newm": NEWM},
     ["macro bigm"],
     """ first file ends
"""),
    ("the end of the input inside a $RUN block at $TERMINAL ends the block and the program",
     {"mv": "$run cat\n$terminal\n"},
     ["macro mv"],
     "KEB(mv)> KEB(mv)> ", ""),
    ("a macro that ends inside a skipped IF names the IF's line",
     {"unc5": "message one\nif 1 eq 2\nmessage two\nmessage three\nmessage four\n"},
     ["macro unc5"],
     """ one
<BEL> ERROR 2705: End of file before matching "endif"
<BEL> ERROR 1016: Error in macro unc5, line 2
 Command line is: if 1 eq 2
"""),
    ("a block left open at the end of its macro names the line that opened it",
     {"ifopen": "message start\nif 1 eq 1\nmessage in\n",
      "elseopen": "if 1 eq 0\nmessage in\nelse\nmessage else\n",
      "doopen": "message a\ndo x list 1 2\nmessage $x$\nmessage b\n",
      "whileopen": "setbb n 0\nmessage a\nwhile %n% lt 2\nmessage b\nmessage c\n"},
     ["macro ifopen", "macro elseopen", "macro doopen", "macro whileopen"],
     """ start
 in
<BEL> ERROR 2705: End of file before matching "endif" in macro file ifopen
<BEL> ERROR 1016: Error in macro ifopen, line 2
 Command line is: if 1 eq 1
KEB>  else
<BEL> ERROR 2705: End of file before matching "endif" in macro file elseopen
<BEL> ERROR 1016: Error in macro elseopen, line 3
 Command line is: else
KEB>  a
<BEL> ERROR 2705: End of file before matching "enddo" in macro file doopen
<BEL> ERROR 1016: Error in macro doopen, line 2
 Command line is: do x list 1 2
KEB>  a
<BEL> ERROR 2705: End of file before matching "enddo" in macro file whileopen
<BEL> ERROR 1016: Error in macro whileopen, line 3
 Command line is: while 0 lt 2
"""),
    ("a quoted ; and a ; a substitution puts in stay in their text",
     {"semi": "do x list 'i;j' k\nmessage $x$\nenddo\n"},
     ["setbb v 'abcdefgh;' w mine.keb", "setbb z ';'", "getbb v w z", "message 'Step one;' done",
      "setbb h 'x;message INJECTED'", "setbb i %h%", "getbb i", "macro semi", "getbb numerror"],
     """KEB> KEB>  v = abcdefgh;
 w = mine.keb
 z = ;
KEB>  Step one;
 done
KEB> KEB> 
<BEL> ERROR 1001 interpreting command:  setbb i 'x;message' INJECTED
 NEED A BLACKBOARD VALUE                               ^
KEB>  i = UNDEFINED
KEB>  i;j
 k
KEB>  numerror = 0
"""),
    ("a carriage return that ends a typed line is none of its characters",
     {},
     ["setbb v 1\r", "getbb v\r", "funcgen impulse delta 0.01\r", "listhdr delta\r", "getbb numerror\r"],
     """KEB>  v = 1
KEB> KEB>   
  
  FILE: IMPULSE - 1
 -------------
  
     delta = 1.000000e-02
KEB>  numerror = 0
"""),
    ("a pair of SETBB without its value refuses the command: no pair of it is stored",
     {"pairs": "setbb a 1 b\n"},
     ["setbb c 1 d", "getbb c numerror", "macro pairs", "getbb a"],
     """
<BEL> ERROR 1001 interpreting command:  setbb c 1 d
 NEED A BLACKBOARD VALUE                     ^
KEB>  c = UNDEFINED
 numerror = 1001
KEB> 
<BEL> ERROR 1001 interpreting command:  setbb a 1 b
 NEED A BLACKBOARD VALUE                     ^
<BEL> ERROR 1016: Error in macro pairs, line 1
 Command line is: setbb a 1 b
KEB>  a = UNDEFINED
"""),
    ("a tab parts words as a blank does: a name or item holding one is refused before the loop",
     {"tabs": "do f list 'p\tq' r\nmessage $f$\nenddo\n", "c\td.x": "", "a.x": "",
      "wild": "do f wild *.x\nmessage $f$\nenddo\n"},
     ["macro tabs", "macro wild"],
     """<BEL> ERROR  920: Character list full or item illegal: item 1: p\tq
<BEL> ERROR 1016: Error in macro tabs, line 1
 Command line is: do f list 'p\tq' r
KEB> <BEL> ERROR  920: Character list full or item illegal: c\td.x
<BEL> ERROR 1016: Error in macro wild, line 1
 Command line is: do f wild *.x
"""),
    ("CH of a quoted text holding a $ stores the text",
     {},
     ["funcgen impulse", "setbb v 'x@$y'", "ch kevnm \"a@$HOME@@b\" kstnm \"%v%\"", "listhdr kevnm kstnm",
      "ch kevnm 12345678901", "listhdr kevnm"],
     """KEB> KEB> KEB>   
  
  FILE: IMPULSE - 1
 -------------
  
     kevnm = a$HOME@b
     kstnm = x$y
KEB> KEB>   
  
  FILE: IMPULSE - 1
 -------------
  
     kevnm = 12345678901
"""),
    ("a $ word asked for in a line whose command word came from a reference is not run by the shell",
     {},
     ["setbb cmd printf", "%cmd% x $NOSUCH", "getbb numerror"],
     """KEB> NOSUCH?  Empty reply taken: standard input is not a terminal.
<BEL> ERROR 1122: Line not run by the system shell; a $ word in it names no macro argument, and a reply stood in its place: $NOSUCH
KEB>  numerror = 1122
"""),
]


def run(files, typed):
    """What the program printed, and the names it left in its folder (its
    temporary files go there too) that the case did not write."""
    d = tempfile.mkdtemp(prefix="kebmac")
    try:
        for name, text in files.items():
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        env = dict(os.environ, KEBAUX=AUX, TMPDIR=d)
        try:
            out = subprocess.run([KEB], input=("\n".join(typed) + "\nquit\n").encode(), cwd=d, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120).stdout
        except subprocess.TimeoutExpired as e:
            out = (e.stdout or b"")[:2000] + b"\n(still running after 120 s)"
        return out.decode(errors="replace").replace("\a", "<BEL>"), sorted(set(os.listdir(d)) - set(files))
    finally:
        shutil.rmtree(d)


failures = 0
for case in CASES:
    title, files, typed, expected = case[:4]
    end = case[4] if len(case) > 4 else "KEB>"  # what the run ends with
    out, left = run(files, typed)
    body = out.split("KEB> ", 1)[1] if "KEB> " in out else out
    ok = body.rstrip() == (expected + end).rstrip()
    if not ok:
        print("FAIL: %s\n--- expected\n%s\n--- got\n%s" % (title, expected, body[:5000]))
        failures += 1
    temporary = [name for name in left if name.startswith("kebrun")]
    if temporary:
        print("FAIL: %s: temporary files left: %s" % (title, temporary))
        failures += 1
sys.exit(1 if failures else 0)
