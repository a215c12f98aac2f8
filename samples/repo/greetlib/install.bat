@echo off
rem %1: the installation folder. The current folder holds the unpacked archive.
if not exist "%~1\lib" mkdir "%~1\lib"
copy /y greeting.txt "%~1\lib\greeting.txt" >nul
