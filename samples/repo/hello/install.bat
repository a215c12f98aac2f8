@echo off
if not exist "%~1\bin" mkdir "%~1\bin"
copy /y hello.cmd "%~1\bin\hello.cmd" >nul
