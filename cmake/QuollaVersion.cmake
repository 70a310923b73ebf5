# Version section helpers for the program targets.
