BEGIN ~FOO~
IF ~~ THEN BEGIN s1 SAY "A ~quoted~ word"
  IF ~~ THEN REPLY ~~ ~Only female~ EXIT
END
