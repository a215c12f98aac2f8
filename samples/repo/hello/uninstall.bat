@echo off
del "%~1\bin\hello.cmd"
