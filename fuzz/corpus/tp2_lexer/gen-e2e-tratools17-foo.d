BEGIN ~FOO~
IF ~~ THEN BEGIN s1 SAY ~Hello~ [HI01] ~Salut~
  IF ~~ THEN REPLY ~Goodbye~ EXIT
  IF ~~ THEN REPLY ~Hello~ EXIT
END
