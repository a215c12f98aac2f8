@echo off
type "%~dp0..\lib\greeting.txt"
