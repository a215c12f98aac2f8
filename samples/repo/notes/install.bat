@echo off
if not exist "%~1\doc" mkdir "%~1\doc"
copy /y notes.txt "%~1\doc\notes.txt" >nul
