@echo off
del "%~1\lib\greeting.txt"
