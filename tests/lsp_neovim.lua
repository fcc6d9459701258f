-- Neovim's own language client against the checker's server, as a modder
-- would meet it: open a weapon file with two slips, see them as
-- diagnostics, take the quick fix of each, see them clear, write the file
-- and find the mended bytes on disk, and shut the server down cleanly.
-- Run by ctest as
--   nvim --headless -u NONE -i NONE -n +"luafile tests/lsp_neovim.lua"
-- with WEAPON_CHECK the checker and WEAPON_SCRATCH a folder of its own.
local checker = os.getenv('WEAPON_CHECK')
local scratch = os.getenv('WEAPON_SCRATCH')
local WAIT_MS = 20000

local function finish(failure)
  if failure then
    io.stdout:write('FAILED: ' .. failure .. '\n')
    vim.cmd('cquit 1')
  end
  vim.cmd('qall!')
end

local function expect(holds, failure)
  if not holds then
    finish(failure)
  end
end

local function file_bytes(path)
  local file = assert(io.open(path, 'rb'))
  local bytes = file:read('*a')
  file:close()
  return bytes
end

local function write_bytes(path, bytes)
  local file = assert(io.open(path, 'wb'))
  assert(file:write(bytes))
  assert(file:close())
end

vim.fn.delete(scratch, 'rf')
vim.fn.mkdir(scratch, 'p')
local path = scratch .. '/weapon.txt'
-- A space after the value behind a character of two bytes, which the
-- server and the client count in UTF-16 units between them, and two
-- spaces after the "=".
write_bytes(path, 'WeaponData\r\nprintname = Rivét \r\nclip_size =  30')
vim.cmd('edit ' .. vim.fn.fnameescape(path))
local buffer = vim.api.nvim_get_current_buf()
expect(vim.bo.fileformat == 'dos', 'the file is not read with CR LF line ends')

local exit_code
local client_id = vim.lsp.start_client({
  name = 'weapon-file-check',
  cmd = { checker, '--lsp' },
  root_dir = scratch,
  on_exit = function(code)
    exit_code = code
  end,
})
expect(client_id ~= nil, 'the server did not start')
expect(vim.lsp.buf_attach_client(buffer, client_id), 'the client did not attach')

local function wait_for_diagnostics(count)
  local arrived = vim.wait(WAIT_MS, function()
    return #vim.diagnostic.get(buffer) == count
  end, 20)
  expect(arrived, 'waited for ' .. count .. ' diagnostics, have ' .. #vim.diagnostic.get(buffer))
end

wait_for_diagnostics(2)
local found = vim.diagnostic.get(buffer)
table.sort(found, function(a, b)
  return a.lnum < b.lnum
end)
-- vim.diagnostic counts columns in bytes: the space stands after the 18
-- bytes of "printname = Rivét".
expect(found[1].lnum == 1 and found[1].col == 18, 'the first diagnostic stands elsewhere')
expect(found[1].source == 'weapon-file-check', 'the diagnostic has another source')
expect(found[1].severity == vim.diagnostic.severity.WARN, 'the diagnostic is no warning')
expect(found[1].user_data.lsp.code == 'space_at_line_end', 'the first diagnostic has another code')
expect(found[2].lnum == 2 and found[2].user_data.lsp.code == 'space_around_separator',
  'the second diagnostic is not the spaces beside the "="')

-- Takes the one quick fix offered on `line` (from 0) and makes its edit.
local function take_quick_fix(line)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buffer) },
    range = { start = { line = line, character = 0 }, ['end'] = { line = line, character = 0 } },
    context = { diagnostics = {} },
  }
  local answers = vim.lsp.buf_request_sync(buffer, 'textDocument/codeAction', params, WAIT_MS)
  expect(answers and answers[client_id], 'no answer to the code action request')
  local actions = answers[client_id].result
  expect(actions and #actions == 1, 'not one quick fix on line ' .. line)
  expect(actions[1].kind == 'quickfix', 'the code action is no quick fix')
  vim.lsp.util.apply_workspace_edit(actions[1].edit, 'utf-16')
end

take_quick_fix(2)
wait_for_diagnostics(1)
take_quick_fix(1)
wait_for_diagnostics(0)

local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, true)
expect(lines[2] == 'printname = Rivét' and lines[3] == 'clip_size = 30',
  'the lines are not mended: ' .. table.concat(lines, '|'))
-- The file had no line break at its end, and is written without one.
vim.bo.fixendofline = false
vim.cmd('write')
expect(file_bytes(path) == 'WeaponData\r\nprintname = Rivét\r\nclip_size = 30',
  'the file on disk is not mended exactly')

vim.lsp.stop_client(client_id)
expect(vim.wait(WAIT_MS, function()
  return exit_code ~= nil
end, 20), 'the server did not end')
expect(exit_code == 0, 'the server ended with status ' .. tostring(exit_code))
finish()
