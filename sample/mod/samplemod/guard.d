// One more answer for the guard of the sample game.
APPEND SAMPLEGU
  IF ~~ THEN BEGIN where_library
    SAY @11
    IF ~~ THEN EXIT
  END
END

EXTEND_BOTTOM SAMPLEGU 0
  IF ~~ THEN REPLY @10 GOTO where_library
END
