CHAIN IF WEIGHT #2 ~Tc()~ THEN ~MAIN~ x ~l1~ DO ~EscapeArea()~
 = IF ~C2()~ THEN ~l2~
 == ~OTHER~ ~o1~
END ~MAIN~ 1
