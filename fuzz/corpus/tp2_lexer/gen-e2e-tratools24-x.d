BEGIN ~FOO~
IF ~~ THEN BEGIN s1 SAY ~Hello~ ~Hello~
  IF ~~ THEN REPLY ~Missing text~ EXIT
  IF ~~ THEN REPLY ~Goodbye~ [BYE01] ~Au revoir~ EXIT
END
