@echo off
del "%~1\doc\notes.txt"
